// Curve files and curve adjustment in the real window: KML files written by
// the program's own writer loaded into sets, sets and curves saved, and the
// selected curves pulled onto the edges of the bright-shapes scene.

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <QFileInfo>
#include <QMenu>
#include <QSettings>

#include "app/test_context_menus.h"
#include "curves_fixture.h"
#include "filter/Filtration.h"
#include "io/NumberText.h"
#include "tools/FeatureKeys.h"

namespace {

namespace fs = std::filesystem;
using CurvesTest::curveSet;
using CurvesTest::CurvesWindow;
using CurvesTest::ring;

std::string readText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class CurveFiles : public CurvesWindow {
protected:
    // A KML file of the rings written by the data set's own writer.
    QString kml(const std::string& fileName, const std::vector<std::vector<Point2D>>& lists,
                std::vector<std::string> names = {})
    {
        // The file goes into the fixture's folder, so every path a loading test writes shares one
        // directory; the stored load folder checked after the loading loop relies on that.
        const fs::path path = folder.path() / fileName;
        // Only the point lists and names vary here; the three trailing arguments stay empty for
        // every file these tests write.
        file->saveCurves(path.string(), "kml", lists, names, {}, {}, {});
        return QString::fromStdString(path.string());
    }

    // Holds every file a test writes; the directory-save test counts its entries, so nothing else
    // may be written beside what the test itself creates.
    TestSupport::TempDir folder;
};

// Five points in a zigzag from (30, 30) to (70, 30): the ends differ, so the curve is open and has
// no signed area to decide its orientation.
std::vector<Point2D> openLine()
{
    return {{30, 30}, {40, 35}, {50, 30}, {60, 35}, {70, 30}};
}

TEST_F(CurveFiles, LoadingTurnsEachFileIntoASet)
{
    struct Expected {
        QString row;                  // the explorer's text of the new set, empty when none
        // One flag per loaded curve in file order; its length is also the expected curve count.
        std::vector<bool> inner;      // of its curves
        // Parallel to inner: entry k describes the same curve k.
        std::vector<bool> closed;
        // Each text may hold %1, which the loop replaces by the path the case wrote.
        QStringList warnings;
    };
    struct Case {
        const char* name;
        // Runs inside the loop, after the sets were cleared, and returns the path handed to
        // loadCurves.
        std::function<QString()> write;
        Expected expected;
    };
    // Every refusal starts with this sentence; the missing-file case expects it with nothing after
    // the ". ", the others append the reason.
    const QString prefix = "Unable to open curve file %1. ";
    const std::vector<Case> cases{
        {"a ring clockwise on the screen", [&] { return kml("area.kml", {ring(40, 40, 10)}); },
         {"area.kml", {false}, {true}, {}}},
        {"the name ends at the first dot", [&] { return kml("area.old.kml", {ring(40, 40, 10)}); },
         {"area.old.kml", {false}, {true}, {}}},
        {"a lone ring of negative area is turned round and reported",
         [&] { return kml("hole.kml", {ring(40, 40, 10, 40, true)}); },
         {"hole.kml", {false}, {true},
          {"Some of the curves were oppositely oriented. \nFenlark changed the orientation of 1 curves."}}},
        {"an inner ring inside an outer one stays a hole",
         [&] { return kml("donut.kml", {ring(50, 50, 20), ring(50, 50, 8, 40, true)}); },
         {"donut.kml", {false, true}, {true, true}, {}}},
        {"a lone open curve is neither inner nor turned round", [&] { return kml("line.kml", {openLine()}); },
         {"line.kml", {false}, {false}, {}}},
        {"a curve on the first pixel column rejects the file",
         [&] { return kml("edge.kml", {ring(40, 40, 10), {{0, 10}, {20, 10}, {20, 20}, {0, 10}}}); },
         {"", {}, {}, {prefix + "Curve is not located in loaded data."}}},
        {"a missing file gives the prefix alone",
         [&] { return QString::fromStdString((folder.path() / "missing.kml").string()); },
         {"", {}, {}, {prefix}}},
        {"another extension is refused", [&] {
             // The contents of a good KML copied under a .txt name, so the refusal can come only
             // from the extension.
             const fs::path path = folder.path() / "area.txt";
             fs::copy_file(kml("source.kml", {ring(40, 40, 10)}).toStdString(), path);
             return QString::fromStdString(path.string());
         },
         {"", {}, {}, {prefix + "Unsupporterd file format."}}},
        {"a file whose only curve has no points gives no set", [&] {
             // One named list without points: the writer still writes a placemark, which the
             // loader refuses as corrupted.
             const QString path = kml("empty.kml", {{}}, {"nothing"});
             return path;
         },
         {"", {}, {}, {prefix + "File is corrupted"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first makes each case add at most one set, so sets()[0] below is always that
        // case's set.
        setSets({});
        // Forget the previous case's dialogs so messages() holds only this load's warnings.
        dialogs.requests.clear();
        const QString path = c.write();
        // Read after write() and before loading, so the difference measures loadCurves alone.
        const int setsBefore = window->curveSetCounter;
        window->loadCurves({path});

        // Fill the real path into each expected text, giving for the edge case "Unable to open
        // curve file <folder>/edge.kml. Curve is not located in loaded data."
        QStringList warnings = c.expected.warnings;
        for (QString& text : warnings)
            text.replace("%1", path);
        EXPECT_EQ(dialogs.messages(), warnings);
        // Even after hole.kml reports one turned curve, the counter reads zero once loading ends,
        // so no count carries into the next load.
        EXPECT_EQ(window->reorientedCurveCount, 0);
        // Refused cases leave no set and spend no set number; continue skips the checks of a
        // loaded set.
        if (c.expected.row.isEmpty()) {
            EXPECT_TRUE(sets().isEmpty());
            EXPECT_EQ(window->curveSetCounter, setsBefore);
            continue;
        }
        ASSERT_EQ(sets().size(), 1);
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        // Column 3 of the row holds the file's name with its extension, as in "area.old.kml".
        EXPECT_EQ(tree->topLevelItem(0)->text(3), c.expected.row);
        EXPECT_EQ(window->curveSetCounter, setsBefore + 1);
        const UI::CurveSet& set = sets()[0];
        ASSERT_EQ(set.curves.size(), c.expected.inner.size());
        EXPECT_EQ(set.mean, (std::vector<double>{-1.0, -1.0, -1.0}));
        for (std::size_t k = 0; k < set.curves.size(); ++k) {
            EXPECT_EQ(set.curves[k].inner, c.expected.inner[k]) << "curve " << k;
            EXPECT_EQ(set.curves[k].closed, c.expected.closed[k]) << "curve " << k;
            EXPECT_EQ(set.curves[k].segmType, "unknown");
            // For closed curves the sign of the area marks holes: the donut's inner ring keeps its
            // negative area and stays inner, while the lone reversed ring of hole.kml is turned
            // round, so its area ends positive and it is not inner.
            if (set.curves[k].closed)
                EXPECT_EQ(set.curves[k].area < 0.0, set.curves[k].inner);
        }
    }
    // Every case wrote into the same folder; its absolute path is what the settings hold, not the
    // path of a file.
    EXPECT_EQ(QSettings().value("folderCurveLoadPath").toString(),
              QFileInfo(QString::fromStdString(folder.path().string())).absoluteFilePath());
}

TEST_F(CurveFiles, EmptyPointListsAreDroppedWithTheirNames)
{
    // The middle list is empty and named "b"; dropping it must drop its name too, or "c" would
    // land on the wrong curve.
    const QString path = kml("some.kml", {ring(40, 40, 5), {}, ring(80, 80, 5)}, {"a", "b", "c"});
    window->loadCurves({path});
    ASSERT_EQ(sets().size(), 1);
    ASSERT_EQ(sets()[0].curves.size(), 2u);
    EXPECT_EQ(sets()[0].curves[0].name, "a");
    EXPECT_EQ(sets()[0].curves[1].name, "c");

    // Names the reader did not give are made up.
    const int counter = window->curveCounter;
    window->addCurveSetFromCurves("bare", "kml", {ring(40, 40, 5), ring(80, 80, 5)}, {"only"});
    EXPECT_EQ(sets()[1].curves[1].name, "curve_" + std::to_string(counter + 1));
}

TEST_F(CurveFiles, ReversedRingsAreReportedOnceAfterTheLastFile)
{
    const QString a = kml("a.kml", {ring(40, 40, 10, 40, true)});
    const QString b = kml("b.kml", {ring(60, 60, 10, 40, true)});
    // One call with both paths: the turned curves are counted across files and reported in one
    // dialog after the last, saying 2 rather than twice 1.
    window->loadCurves({a, b});
    EXPECT_EQ(dialogs.messages(), QStringList{"Some of the curves were oppositely oriented. \nFenlark changed the "
                                              "orientation of 2 curves."});
    EXPECT_EQ(sets().size(), 2);
}

// Every further curve of a named placemark is named after it ("meadow_1",
// "meadow_2" ...): names the file does not hold. A 64 KiB name over 2,000
// small rings (a 250 KB file) would make 128 MiB of names, copied again into
// the set and the explorer; such a file is refused as corrupted, loaded
// through the explorer's menu, before a name is made.
TEST_F(CurveFiles, NamesFarBeyondTheFileAreRefusedBeforeTheyAreMade)
{
    // One placemark whose 64 KiB name precedes 2,000 rings, each a closed triangle of four
    // coordinate pairs.
    std::string text = "<kml><Placemark><name>" + std::string(64 * 1024, 'n') + "</name>";
    for (int i = 0; i < 2000; ++i)
        text += "<LinearRing><coordinates>15.04,48.96 15.05,48.96 15.05,48.95 15.04,48.96</coordinates></LinearRing>";
    text += "</Placemark></kml>";
    const std::string path = (folder.path() / "names.kml").string();
    TestSupport::writeFile(path, text);
    // The explorer's load entry asks for files through the dialogs object; this queued answer is
    // what it receives.
    dialogs.fileAnswers.append(QStringList{QString::fromStdString(path)});

    const TestSupport::PeakMemory memory;
    std::unique_ptr<QMenu> menu(window->buildCurvesExplorerMenu());
    entry(menu.get(), "Load curves")->trigger();
    // Naming every ring after the placemark would take 2,000 × 64 KiB, about 125 MiB; growth below
    // 64 MiB shows those names were never built.
    EXPECT_LT(memory.peakGrowthKilobytes(), 64L * 1024);
    EXPECT_EQ(dialogs.messages(),
              QStringList{"Unable to open curve file " + QString::fromStdString(path) + ". File is corrupted"});
    EXPECT_TRUE(sets().isEmpty());
    EXPECT_EQ(tree->topLevelItemCount(), 0);
}

TEST_F(CurveFiles, SavedCurveReadsBackAsOnePlacemark)
{
    setSets({curveSet("meadow", {ring(40, 40, 10), ring(80, 80, 6)})});
    // Each pair is a set row and a curve index: {0, 1} picks the second curve of the first set,
    // whose name "meadow_1" the dialog proposes and the file keeps.
    select({{0, 1}});
    // Chosen without a suffix, to check that .kml is appended.
    const std::string chosen = (folder.path() / "single").string();
    dialogs.fileAnswers.append(QStringList{QString::fromStdString(chosen)});
    window->saveCurveAction_triggered(false);

    ASSERT_EQ(dialogs.fileRequests.size(), 1);
    EXPECT_EQ(dialogs.fileRequests[0].caption, "Save curve");
    EXPECT_EQ(dialogs.fileRequests[0].filter, "KML file (*.kml);;All files (*)");
    // No folder stored yet: the bare name, not a path in the root.
    EXPECT_EQ(dialogs.fileRequests[0].directory, "meadow_1");
    EXPECT_TRUE(dialogs.messages().isEmpty());
    ASSERT_TRUE(fs::exists(chosen + ".kml")) << "a name without suffix gets .kml";
    EXPECT_EQ(QSettings().value("folderCurveSavePath").toString(),
              QString::fromStdString(folder.path().string()));

    std::vector<std::vector<Point2D>> lists;
    std::vector<std::string> names;
    // Read back with the data set's own reader, apart from the window's loading path.
    file->loadCurves(chosen + ".kml", "kml", lists, names);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(names, std::vector<std::string>{"meadow_1"});
    EXPECT_NEAR(lists[0][0].x, sets()[0].curves[1].points()[0].x, 1e-6);

    // Next time in the folder of the last save.
    window->saveCurveAction_triggered(false);
    ASSERT_EQ(dialogs.fileRequests.size(), 2);
    // The proposal now joins the stored folder with the curve name: "<folder>/meadow_1".
    EXPECT_EQ(dialogs.fileRequests[1].directory, QString::fromStdString(folder.path().string()) + "/meadow_1");
}

TEST_F(CurveFiles, DirectorySavesStayInsideTheFolderAndReportFailures)
{
    // Set names holding a slash, a backslash and "..", which used as file names would reach
    // outside the chosen folder.
    QList<UI::CurveSet> start{curveSet("a/b", {ring(40, 40, 10)}), curveSet("..\\up", {ring(80, 80, 6)})};
    setSets(start);
    const fs::path into = folder.path() / "out";
    fs::create_directories(into);
    dialogs.fileAnswers.append(QStringList{QString::fromStdString(into.string())});
    window->ui->actionSave_All_CurveSets->trigger();
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_TRUE(fs::exists(into / "a_b.kml"));
    EXPECT_TRUE(fs::exists(into / ".._up.kml"));
    // The fixture folder holds only "out", so neither file was written outside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
        << "nothing written beside the folder";

    // A folder that cannot take the file: one warning per file, no file.
    const fs::path gone = folder.path() / "gone";
    // The whole first set and the single first curve of the second: one set file and one curve
    // file named after the curve.
    select({{0, -1}, {1, 0}});
    dialogs.fileAnswers.append(QStringList{QString::fromStdString(gone.string())});
    window->saveAction_triggered(false);
    const QString goneText = QString::fromStdString(gone.string());
    EXPECT_EQ(dialogs.messages(), (QStringList{"Unable to save curve file " + goneText + "/a_b.kml. ",
                                               "Unable to save curve file " + goneText + "/.._up_0.kml. "}));
    EXPECT_FALSE(fs::exists(gone));
}

// A curve file at every ceiling: maxKmlCurves rings of maxKmlPoints points in
// all, named with just under maxKmlNameBytes (as written, each '&' taking
// five bytes). Loaded through the window, saved as a set and loaded again,
// it gives the same names and points.
TEST_F(CurveFiles, ASetAtTheCeilingsIsSavedAndLoadsBack)
{
    // The point ceiling split over the curve ceiling: 500000 points over 10000 curves gives 50 per
    // curve.
    const std::size_t perCurve = IO::maxKmlPoints / IO::maxKmlCurves;
    // ring asked for 49 points gives 50, which the next line checks.
    const std::vector<Point2D> points = ring(60, 60, 20, static_cast<int>(perCurve) - 1);
    ASSERT_EQ(points.size(), perCurve);
    std::string coordinates;
    for (const Point2D& p : points)
        coordinates += IO::formatFixed(15.0 + p.x / 1000.0, 12) + "," + IO::formatFixed(49.0 - p.y / 1000.0, 12) + " ";
    // The first curve has an empty name, which the loader replaces by one of
    // its own; the names of the others take the rest of the ceiling.
    const std::size_t named = IO::maxKmlCurves - 1;
    // The name budget: the 4194304-byte ceiling minus the loader's generated name for the first
    // curve, minus one byte for each of the 9999 named curves.
    const std::size_t nameBytes = IO::maxKmlNameBytes - IO::kmlUnnamedCurveNameBytes - named;
    std::vector<std::string> names{""};
    // The first placemark's name element is empty, which the loader replaces by a "curve_" name.
    std::string text = "<kml><Folder>\n<Placemark><name></name><LinearRing><coordinates>" + coordinates
        + "</coordinates></LinearRing></Placemark>\n";
    for (std::size_t i = 0; i < named; ++i) {
        const std::string number = std::to_string(i);
        // nameBytes split evenly, the remainder going one byte each to the first curves: 10 bytes
        // over 3 curves would give 4, 3 and 3.
        const std::size_t share = nameBytes / named + (i < nameBytes % named ? 1 : 0);
        // "&amp;" takes five bytes as written, then the number's digits; the padding fills the
        // rest, so each written name takes exactly its share.
        const std::string padding(share - 5 - number.size(), 'n');
        // The loader decodes the entity, so the expected name starts with a plain '&'.
        names.push_back("&" + number + padding);
        text += "<Placemark><name>&amp;" + number + padding + "</name><LinearRing><coordinates>" + coordinates
            + "</coordinates></LinearRing></Placemark>\n";
    }
    text += "</Folder></kml>\n";
    const std::string path = (folder.path() / "ceilings.kml").string();
    TestSupport::writeFile(path, text);

    window->loadCurves({QString::fromStdString(path)});
    ASSERT_EQ(sets().size(), 1);
    ASSERT_EQ(sets()[0].curves.size(), IO::maxKmlCurves);
    // Adopt the generated name so the reloaded set can be compared name by name.
    names[0] = sets()[0].curves[0].name;
    EXPECT_EQ(names[0].rfind("curve_", 0), 0u) << names[0];
    select({{0, -1}});
    const std::string saved = (folder.path() / "saved.kml").string();
    dialogs.fileAnswers.append(QStringList{QString::fromStdString(saved)});
    window->saveCurveSetAction_triggered(false);
    window->loadCurves({QString::fromStdString(saved)});
    // Neither the save nor the second load may stop at a ceiling; the joined messages show which
    // one did.
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('|').toStdString();

    ASSERT_EQ(sets().size(), 2);
    const UI::CurveSet& reloaded = sets()[1];
    ASSERT_EQ(reloaded.curves.size(), IO::maxKmlCurves);
    for (std::size_t k = 0; k < IO::maxKmlCurves; ++k) {
        // ASSERT rather than EXPECT, so one mismatch stops the 500000 point comparisons instead of
        // flooding the output.
        ASSERT_EQ(reloaded.curves[k].name, names[k]);
        ASSERT_EQ(reloaded.curves[k].points().size(), perCurve) << "curve " << k;
        for (std::size_t i = 0; i < perCurve; ++i) {
            ASSERT_NEAR(reloaded.curves[k].points()[i].x, points[i].x, 1e-6) << "curve " << k;
            ASSERT_NEAR(reloaded.curves[k].points()[i].y, points[i].y, 1e-6) << "curve " << k;
        }
    }
}

// A set the reader would refuse is not saved: the warning names the ceiling,
// and the file the save would have replaced stays as it was.
TEST_F(CurveFiles, SetsOverACeilingAreNotSavedAndTheOldFileStays)
{
    UI::CurveSet longName = curveSet("named", {ring(60, 60, 5)});
    // 4194304 / 5 + 1 = 838861 ampersands, each written as five bytes, take 4194305 bytes: one
    // over the ceiling.
    longName.curves[0].setName(std::string(IO::maxKmlNameBytes / 5 + 1, '&'));
    struct Case {
        const char* label;
        UI::CurveSet set;
        QString sentence;
    };
    const Case cases[] = {
        {"a curve too many",
         curveSet("many", std::vector<std::vector<Point2D>>(IO::maxKmlCurves + 1, ring(60, 60, 5, 3))),
         "A curve file may hold at most 10000 curves, this one would hold 10001."},
        {"a point too many", curveSet("dense", {ring(60, 60, 20, static_cast<int>(IO::maxKmlPoints))}),
         "A curve file may hold at most 500000 points, this one would hold 500001."},
        {"names too long as written", longName,
         "The curve names of a curve file may take at most 4194304 bytes, these would take 4194305."},
    };
    const std::string path = (folder.path() / "old.kml").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Rewritten before each case, so each check sees the text this case must leave untouched.
        TestSupport::writeFile(path, "old contents");
        setSets({c.set});
        select({{0, -1}});
        dialogs.requests.clear();
        dialogs.fileAnswers.append(QStringList{QString::fromStdString(path)});
        window->saveCurveSetAction_triggered(false);
        EXPECT_EQ(dialogs.messages(),
                  QStringList{"Unable to save curve file " + QString::fromStdString(path) + ". " + c.sentence});
        EXPECT_TRUE(TestSupport::readFile(path) == "old contents") << "the old file was replaced";
        // No temporary or partial file is left beside the old one.
        EXPECT_EQ(TestSupport::fileNamesIn(folder.path()), std::vector<std::string>{"old.kml"});
    }
}

// ------------------------------------------------------------- adjust

class CurveAdjust : public CurveFiles {
protected:
    void SetUp() override
    {
        CurveFiles::SetUp();
        // The filtration is set up over the working area before any curve is adjusted; quietly
        // keeps its output out of the log.
        TestSupport::quietly([&] { window->initFiltration(file->workAreaWidth, file->workAreaHeight); });
        // The first disc of the bright-shapes scene, whose edge the adjusted curves should reach.
        disc = Sample::sceneDiscs(kSize)[0];
    }

    // Mean distance of a curve's points from the disc's centre; for a curve lying on the edge it
    // equals the radius.
    double meanRadius(const UI::Curve& curve) const
    {
        double sum = 0.0;
        for (const Point2D& p : curve.points())
            sum += std::hypot(p.x - disc.centerX, p.y - disc.centerY);
        return sum / static_cast<double>(curve.points().size());
    }

    void adjust(CurveAdjustSettings settings = {})
    {
        // The answer is queued before the action runs; an empty brace gives the default settings.
        dialogs.adjustAnswer = settings;
        TestSupport::quietly([&] { window->curveAdjustAction_triggered(false); });
    }

    Sample::SceneDisc disc;
};

TEST_F(CurveAdjust, PullsTheSelectedCurveOntoTheDiscEdge)
{
    // Two pixels outside the edge, so the adjustment has to pull the curve inward.
    const double start = disc.radius + 2.0;
    setSets({curveSet("three", {ring(90, 90, 6), ring(disc.centerX, disc.centerY, start), ring(90, 60, 5)})}, 0);
    // A copy, so later checks compare against the points before adjusting.
    const UI::CurveSet source = sets()[0];
    select({{0, 1}});
    // The new set's name uses this value, read before the adjustment.
    const int setCounter = window->curveSetCounter;
    adjust();

    ASSERT_EQ(dialogs.adjustRequests.size(), 1);
    EXPECT_EQ(dialogs.adjustRequests[0].channels, (QStringList{"B02", "B03", "B04"}));
    EXPECT_TRUE(dialogs.messages().isEmpty());
    ASSERT_EQ(sets().size(), 2);
    const UI::CurveSet& made = sets()[1];
    EXPECT_EQ(made.name, "curveSet_" + std::to_string(setCounter));
    ASSERT_EQ(made.curves.size(), 3u);
    // Curves not selected are copied into the new set unchanged.
    EXPECT_EQ(made.curves[0].points(), source.curves[0].points());
    EXPECT_EQ(made.curves[2].points(), source.curves[2].points());
    for (const UI::Curve& curve : made.curves) {
        EXPECT_EQ(curve.segmType, "adjust");
        EXPECT_TRUE(curve.closed);
        EXPECT_FALSE(curve.inner);
    }
    const double moved = meanRadius(made.curves[1]);
    // Started 2 pixels off, the curve must end within 1 pixel of the radius on average.
    EXPECT_LT(std::abs(moved - disc.radius), 1.0) << "mean radius " << moved;
    EXPECT_EQ(sets()[0].curves[1].points(), source.curves[1].points()) << "the source stays";
    EXPECT_EQ(tree->topLevelItemCount(), 2);
    // The current row stays on the source set, not the new one.
    EXPECT_EQ(storedIndex(), 0);
    EXPECT_FALSE(window->ui->workingAreaLocked);
    EXPECT_TRUE(window->ui->dockWidgetCurves->isEnabled());
}

TEST_F(CurveAdjust, CancelOrMissingFeaturesAddNothing)
{
    setSets({curveSet("one", {ring(disc.centerX, disc.centerY, disc.radius + 2.0)})});
    select({{0, -1}});
    // Cached size of the gradient feature in band 0 at level 0; zero shows nothing was computed
    // for it.
    const auto cached = [&] {
        return file->bands[0].levels[0].cacheSize(Keys::dataCacheToolsAutoEdgeDetectorGradX);
    };
    // Unlocked first, so the check after the cancel shows the cancel leaves the dock enabled.
    window->setMainControlsLocked(false);
    // An empty answer stands for cancelling the dialog.
    dialogs.adjustAnswer.reset();
    window->curveAdjustAction_triggered(false);
    EXPECT_EQ(sets().size(), 1);
    EXPECT_EQ(cached(), 0u);
    EXPECT_TRUE(window->ui->dockWidgetCurves->isEnabled());

    // Bands released under the explorer: the chain computes nothing.
    TestSupport::quietly([&] { file->unloadBandsExcept({}); });
    adjust();
    EXPECT_EQ(sets().size(), 1);
    EXPECT_EQ(dialogs.messages(), QStringList{"Unable to adjust curves: no image features for the chosen channel."});
    EXPECT_TRUE(window->ui->dockWidgetCurves->isEnabled()) << "the finish unlocks the controls";
}

TEST_F(CurveAdjust, OneChannelSideOffersTheRedBandOnlyAndBorderResultsAreDropped)
{
    // Shows the data set on side 0 with channel order {2, 1, 0}, after which the dialog offers
    // only B04.
    showOn(0, index, false, {2, 1, 0});
    // An open curve keeps its ends, so the result still starts on column 0.
    setSets({curveSet("edge", {{{0, 60}, {5, 58}, {10, 57}, {15, 58}, {20, 60}, {25, 62}}})});
    select({{0, -1}});
    const int setCounter = window->curveSetCounter;
    adjust({0, 0.3});
    ASSERT_EQ(dialogs.adjustRequests.size(), 1);
    EXPECT_EQ(dialogs.adjustRequests[0].channels, QStringList{"B04"});
    // The result touches the border, so no set is added and no set number spent.
    EXPECT_EQ(sets().size(), 1);
    EXPECT_EQ(window->curveSetCounter, setCounter);
}

// ------------------------------------------------------------- context menu

// The explorer's entries whose work processes events (the loading loop, the
// redraw before each adjusted set), chosen in the real menu: the menu
// outlives their handlers and goes afterwards.
TEST_F(CurveAdjust, MenuOutlivesTheEntriesThatProcessEvents)
{
    // The docks are open, as showing a data set opens them.
    window->setToolDocksEnabled(true);
    setSets({curveSet("one", {ring(disc.centerX, disc.centerY, disc.radius + 2.0)})}, 0);
    struct Case {
        const char* entry;
        std::function<void()> prepare;
        QStringList setsAfter;
    };
    // Built before either entry runs, so the expected adjusted name reads the counter before the
    // load: with it at 3, the name is curveSet_4.
    const Case cases[] = {
        {"Load curves",
         [&] { dialogs.fileAnswers = {{kml("area.kml", {ring(60, 60, 10)})}}; },
         {"one", "area"}},
        {"Adjust",
         [&] {
             select({{0, -1}});
             dialogs.adjustAnswer = CurveAdjustSettings{};
         },
         // Loading consumed one number of the counter.
         {"one", "area", "curveSet_" + QString::number(window->curveSetCounter + 1)}},
    };
    for (const Case& c : cases) {
        c.prepare();
        ShellTest::MenuChoice choice;
        // Opens the explorer's real context menu and triggers the entry; quietly hides the output
        // of loading and adjusting.
        TestSupport::quietly([&] { choice = ShellTest::chooseContextMenuEntry(tree, c.entry); });
        ShellTest::expectChosenAndOutlived(choice, c.entry);
        EXPECT_EQ(setNames(), c.setsAfter) << c.entry;
        EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('|').toStdString();
    }
}

} // namespace
