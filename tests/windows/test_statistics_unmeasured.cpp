// A channel a Compute or the curve statistics export could not measure has
// no figure: its cells and its fields in the file stay empty and one message
// names it, whatever the set held before. A measured -1 (an index band) is a
// figure like any other.

#include <set>
#include <sstream>

#include <QPushButton>

#include "SampleProduct.h"
#include "io/test_jp2zip_fixture.h"
#include "statistics_fixture.h"
#include "windows/StatisticsCells.h"
#include "windows/StatisticsExport.h"

namespace {

using namespace StatisticsTest;

constexpr int kX0 = 30;
constexpr int kSide = 10;

// The default Level-2A product of the tile, opened; with `truncated` its
// B04 10 m codestream is cut short, so B04 and the index built on it cannot
// be read while every other band reads as in the intact product.
std::unique_ptr<IO::JP2ZipFile> product(bool truncated)
{
    const auto written = [](bool cut) {
        Sample::ProductSpec spec;
        if (cut)
            spec.flaw = Sample::Flaw::TruncatedCodestream;
        return spec;
    };
    static const Jp2ZipTest::Product intact(written(false));
    static const Jp2ZipTest::Product cut(written(true));
    std::unique_ptr<IO::JP2ZipFile> file;
    Jp2ZipTest::quietly([&] { file = (truncated ? cut : intact).open(); });
    return file;
}

// The fields of a line whose every field is followed by ",".
std::vector<std::string> fieldsOf(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream stream(line);
    for (std::string field; std::getline(stream, field, ',');)
        fields.push_back(field);
    return fields;
}

class UnmeasuredChannelsTest : public StatisticsWindowTest {
protected:
    // Chooses the channels of these band codes of the first data set.
    void chooseCodes(const IO::File& file, const std::vector<std::string>& codes)
    {
        QListWidget* list = window->ui->listWidgetStatisticsChannels;
        click(window->ui->pushButtonStatisticsUnselectAllChannels);
        for (const std::string& code : codes) {
            const int band = Jp2ZipTest::bandIndex(file, code);
            ASSERT_GE(band, 0) << code;
            clickRow(list, band);
        }
    }

    // Exports the curve statistics to a file of dir and reads it back.
    std::vector<std::string> exportLines(const std::string& name)
    {
        const std::string path = dir.file(name);
        dialogs.fileAnswers = {{QString::fromStdString(path)}};
        window->ui->actionExport_curves_statistics->trigger();
        return linesOf(TestSupport::readFile(path));
    }

    // Every message shown since the last clear, one after the other.
    std::string messages() const { return dialogs.messageTexts().join("|").toStdString(); }

    TestSupport::TempDir dir;
};

// Sets a figure into every statistics list of set at band, as an earlier
// computation would have left it.
void holdFigure(UI::CurveSet& set, int band, double value)
{
    for (int type = 0; type < 4; ++type)
        set.statistic(type)[static_cast<std::size_t>(band)] = value;
}

TEST_F(UnmeasuredChannelsTest, OneDataSetLeavesTheChannelsOfATruncatedBandEmptyAndNamesThemOnce)
{
    const std::unique_ptr<IO::JP2ZipFile> intact = product(false);
    const std::unique_ptr<IO::JP2ZipFile> truncated = product(true);
    const std::vector<std::string> codes{"B03", "B04", "B08", "NDVI"};
    const int bandCount = static_cast<int>(truncated->bands.size());
    const int b04 = Jp2ZipTest::bandIndex(*truncated, "B04");
    const int ndvi = Jp2ZipTest::bandIndex(*truncated, "NDVI");
    const auto compute = [&](IO::File* file) {
        // One set that never held a figure, one that holds figures of an
        // earlier computation for the bands that now fail.
        UI::CurveSet held = squareSet("held", {{kX0, kX0, kSide}}, bandCount);
        holdFigure(held, b04, 0.25);
        holdFigure(held, ndvi, -1.0);
        sets = {squareSet("fresh", {{kX0, kX0, kSide}}, bandCount), held};
        open({file});
        chooseCodes(*file, codes);
        dialogs.requests.clear();
        click(window->ui->pushButtonStatisticsCompute);
        return tableTexts(table());
    };
    const QStringList readable = compute(intact.get());
    ASSERT_EQ(messages(), "");
    const QStringList now = compute(truncated.get());

    EXPECT_EQ(messages(), "Channels not measured in " + truncated->name + ": B04, NDVI. Their cells are left empty.");
    EXPECT_EQ(dialogs.requests.value(0).icon, 2);

    const int w = 4;
    const int h = 6;
    ASSERT_EQ(table()->columnCount(), 1 + 2 * w);
    ASSERT_EQ(now.size(), readable.size());
    const std::set<int> emptyRows{h + 2, h + 4};  // B04 and NDVI
    for (int row = 0; row < table()->rowCount(); ++row) {
        for (int column = 0; column < table()->columnCount(); ++column) {
            SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
            const qsizetype at = 1 + row * table()->columnCount() + column;
            if (emptyRows.count(row) && column > 0) {
                EXPECT_EQ(now[at].toStdString(), "");
            } else {
                EXPECT_EQ(now[at].toStdString(), readable[at].toStdString());
                if (row > h) {
                    EXPECT_FALSE(now[at].isEmpty());
                }
            }
        }
    }
    // The sets keep what they held: only the display leaves it out.
    EXPECT_EQ(sets[1].mean[static_cast<std::size_t>(b04)], 0.25);
    EXPECT_EQ(sets[0].mean[static_cast<std::size_t>(b04)], -1.0);
}

// Bands B02, B03 and B04 of the ramp, B08 of zeros and NDVI = (B08 - B02) /
// (B08 + B02), which is -1 all over the square. B03 cannot be read.
class IndexRamp : public UnreadableRamp {
public:
    IndexRamp()
        : UnreadableRamp(48, 48, 1, "failing")
    {
        const int zero = addBandOf("B08", 1, [](int, int) { return 0.0; });
        addDerivedBand("NDVI", zero, 0);
        unreadable = {1};
    }
};

TEST_F(UnmeasuredChannelsTest, AMeasuredMinusOneIsShownAndWrittenAnUnmeasuredChannelIsNot)
{
    IndexRamp file;
    UI::CurveSet set = squareSet("square", {{10, 10, 10}}, 5);
    holdFigure(set, 1, 7.0);  // B03, from an earlier computation
    sets = {set};
    open({&file});
    dialogs.requests.clear();
    click(window->ui->pushButtonStatisticsCompute);

    EXPECT_EQ(messages(), "Channels not measured in failing: B03. Their cells are left empty.");
    const int h = 6;
    const RampStatistics ramp = rampStatistics(10, 10, 10, 1.0);
    const QStringList b02{StatisticsTable::valueText(ramp.mean), StatisticsTable::valueText(ramp.std),
                          StatisticsTable::valueText(ramp.min), StatisticsTable::valueText(ramp.max)};
    const std::vector<QStringList> rows{b02, {"", "", "", ""}, {}, {"0", "0", "0", "0"}, {"-1", "0", "-1", "-1"}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].isEmpty())
            continue;
        for (int type = 0; type < 4; ++type) {
            const QString text = cell(table(), h + 1 + static_cast<int>(i), 1 + type);
            EXPECT_EQ(text == "<none>" ? std::string() : text.toStdString(), rows[i][type].toStdString())
                << i << " " << type;
        }
    }

    // The file holds what the table shows: the measured -1 of the index,
    // nothing between the commas of B03.
    dialogs.requests.clear();
    const std::vector<std::string> lines = exportLines("ramp.csv");
    ASSERT_EQ(lines.size(), 2u);
    const auto shortNumber = StatisticsExport::shortNumber;
    const RampStatistics b04 = rampStatistics(10, 10, 10, 3.0);
    EXPECT_EQ(lines[1], shortNumber(ramp.mean) + "," + shortNumber(ramp.std) + "," + shortNumber(ramp.min) + ","
                            + shortNumber(ramp.max) + ",,,,," + shortNumber(b04.mean) + "," + shortNumber(b04.std)
                            + "," + shortNumber(b04.min) + "," + shortNumber(b04.max) + ",0,0,0,0,-1,0,-1,-1,");
    EXPECT_EQ(messages(), "Export done\nChannels not measured in failing: B03. Their fields are left empty.");
    EXPECT_EQ(sets[0].mean[1], 7.0);
}

// From a window of one data set and from a differences window alike, the
// export measures the first data set: a band it cannot read gets empty
// fields and is named, every other field is what the intact product gives.
TEST_F(UnmeasuredChannelsTest, CurveStatisticsExportWritesEmptyFieldsAndNamesTheChannel)
{
    const std::unique_ptr<IO::JP2ZipFile> intact = product(false);
    const std::unique_ptr<IO::JP2ZipFile> truncated = product(true);
    ASSERT_TRUE(truncated->sameGeolocation(intact.get()));
    const int bandCount = static_cast<int>(truncated->bands.size());
    const auto exported = [&](QList<IO::File*> files, const std::string& name) {
        UI::CurveSet set = squareSet("square", {{kX0, kX0, kSide}}, bandCount);
        holdFigure(set, Jp2ZipTest::bandIndex(*truncated, "B04"), 0.5);
        sets = {set};
        open(files);
        chooseCodes(*files[0], {"B03", "B04"});
        dialogs.requests.clear();
        return exportLines(name);
    };
    const std::vector<std::string> readable = exported({intact.get()}, "intact.csv");
    ASSERT_EQ(messages(), "Export done");
    ASSERT_EQ(readable.size(), 2u);

    struct Case {
        const char* name;
        QList<IO::File*> files;
    };
    const std::vector<Case> cases{{"one data set", {truncated.get()}},
                                  {"differences window", {truncated.get(), intact.get()}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = exported(c.files, std::string(c.name) + ".csv");
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], readable[0]);
        // B03's four fields as from the intact product, B04's empty.
        std::vector<std::string> expected = fieldsOf(readable[1]);
        ASSERT_EQ(expected.size(), 8u);
        for (std::size_t k = 4; k < 8; ++k)
            expected[k].clear();
        EXPECT_EQ(fieldsOf(lines[1]), expected);
        EXPECT_EQ(lines[1].back(), ',');
        EXPECT_EQ(messages(), "Export done\nChannels not measured in " + truncated->name
                                  + ": B04. Their fields are left empty.");
    }
}

} // namespace
