// The orthomosaic export window: the pyramid writer on small tiles, the tile
// list of a source zip, the export of tiles of every kind (written, refused,
// stopping) and its message, a write that fails part-way, and one full-size
// tile read back through the pyramid data set at every level.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QTreeWidget>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include "acquisition/OrthoManager.h"
#include "acquisition/OrthoMosaicExport.h"
#include "app/test_dialogs.h"
#include "forms/OrthoManagerForm.h"
#include "io/GdalHandles.h"
#include "io/OrthoMosaicBinFile.h"
#include "io/OrthoMosaicBinFormat.h"
#include "io/OrthoMosaicZipFile.h"
#include "io/test_hostile_inputs.h"
#include "io/test_orthomosaic_lots.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
namespace Format = IO::OrthoMosaicBinFormat;
using OrthoMosaicExport::LotShape;
using OrthoMosaicExport::WriteResult;

namespace {

// ------------------------------------------------------------------ fixtures

std::string krovakWkt(bool withCodes)
{
    // Builds the projection from its EPSG code and exports it as WKT; `EXPECT_EQ` rather than
    // `ASSERT_EQ`, since gtest's fatal assertions only compile in functions that return void.
    OGRSpatialReference krovak;
    EXPECT_EQ(krovak.importFromEPSG(5514), OGRERR_NONE);
    char* text = nullptr;
    // `exportToWkt` allocates the text through GDAL's allocator, so it is copied into a
    // `std::string` and released with `CPLFree`; a null result gives an empty WKT.
    krovak.exportToWkt(&text);
    std::string wkt = text ? text : "";
    CPLFree(text);
    // Without codes, every `AUTHORITY["EPSG",n]` clause and the comma before it is removed, so the
    // projection is named only by its parameters; the bright tile uses this form and is still
    // exported, so the export's projection check does not rest on the codes.
    if (!withCodes)
        wkt = std::regex_replace(wkt, std::regex(R"(,\s*AUTHORITY\["EPSG","[0-9]+"\])"), "");
    return wkt;
}

// The same export as krovakWkt with its codes kept, for any code; used to give a tile a projection
// the export refuses.
std::string epsgWkt(int code)
{
    OGRSpatialReference reference;
    EXPECT_EQ(reference.importFromEPSG(code), OGRERR_NONE);
    char* text = nullptr;
    reference.exportToWkt(&text);
    std::string wkt = text ? text : "";
    CPLFree(text);
    return wkt;
}

// An 8-bit GeoTIFF tile: north-up 0.2 m Krovak at a corner in Prague unless
// told otherwise.
struct Tile {
    // The default 24 x 20 size is the lot shape the window tests set, so a default tile is a valid
    // lot there.
    int width = 24;
    int height = 20;
    int bands = 3;
    std::array<double, 6> transform{-741000.0, 0.2, 0.0, -1044000.0, 0.0, -0.2};
    std::string projection = krovakWkt(true);  // empty: none
    // Each band is offset by 60, so the three planes of a lot differ and a band written in the
    // wrong plane shows.
    std::function<std::uint8_t(int, int, int)> value = [](int b, int x, int y) {
        return static_cast<std::uint8_t>((x * 7 + y * 13 + b * 60) % 256);
    };
    // GeoTIFF creation options. Band-interleaved by default: each band of
    // the tile decodes on its own.
    std::vector<std::string> layout{"COMPRESS=DEFLATE", "INTERLEAVE=BAND"};
};

// Writes the tile with the GTiff driver into an in-memory file and returns the file's bytes, ready
// to be put in a zip.
std::string tileBytes(const Tile& tile)
{
    IO::Gdal::registerDrivers();
    const IO::Gdal::MemoryFile file(".tif");
    {
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        // GDAL takes creation options as a null-terminated `char*` list, hence the pointers into
        // the strings, the `const_cast` and the final `nullptr`.
        std::vector<char*> options;
        for (const std::string& option : tile.layout)
            options.push_back(const_cast<char*>(option.c_str()));
        options.push_back(nullptr);
        GDALDatasetUniquePtr dataset(driver->Create(file.path().c_str(), tile.width, tile.height, tile.bands,
                                                    GDT_Byte, options.data()));
        EXPECT_TRUE(dataset);
        // On failure the tile is empty, and the zip entry built from it is then no TIFF.
        if (!dataset)
            return {};
        // The tile is const, and `SetGeoTransform` takes a non-const pointer, so the array is
        // copied first.
        std::array<double, 6> transform = tile.transform;
        dataset->SetGeoTransform(transform.data());
        if (!tile.projection.empty())
            dataset->SetProjection(tile.projection.c_str());
        // One buffer is reused for every band, filled row-major: sample (x, y) at `y * width + x`.
        std::vector<std::uint8_t> samples(static_cast<std::size_t>(tile.width) * static_cast<std::size_t>(tile.height));
        for (int b = 0; b < tile.bands; ++b) {
            for (int y = 0; y < tile.height; ++y)
                for (int x = 0; x < tile.width; ++x)
                    samples[static_cast<std::size_t>(y) * static_cast<std::size_t>(tile.width)
                            + static_cast<std::size_t>(x)] = tile.value(b, x, y);
            // Pixel and line spacing of 0 let GDAL take the packed spacing of a `GDT_Byte` buffer
            // of `width x height`.
            EXPECT_EQ(dataset->GetRasterBand(b + 1)->RasterIO(GF_Write, 0, 0, tile.width, tile.height, samples.data(),
                                                              tile.width, tile.height, GDT_Byte, 0, 0, nullptr),
                      CE_None);
        }
    }
    // The memory file's bytes are copied into a string, the form `addToZip` writes.
    const std::vector<std::uint8_t> bytes = file.bytes();
    return {bytes.begin(), bytes.end()};
}

// Appends an entry to a zip (created on the first entry).
void addToZip(const std::string& zip, const std::string& entry, const std::string& bytes)
{
    // Writing through a `/vsizip/` path makes GDAL create the zip on the first entry and add each
    // later entry to it; the entry is complete only once the file is closed.
    VSILFILE* file = VSIFOpenL(("/vsizip/" + zip + "/" + entry).c_str(), "wb");
    // `ASSERT_NE` in a void function returns at once, so nothing is written through a null handle.
    ASSERT_NE(file, nullptr) << entry;
    EXPECT_EQ(VSIFWriteL(bytes.data(), 1, bytes.size(), file), bytes.size());
    VSIFCloseL(file);
}

// Returns what `body` printed to standard output, the export's progress log that the tests
// compare.
std::string captured(const std::function<void()>& body)
{
    return TestSupport::capturedStdout(body);
}

// The lot bytes the writer makes of a tile opened by a fresh object.
std::string lotOfTile(const std::string& folder, const std::string& name, LotShape shape)
{
    // The reference lot: the tile opened by a new `OrthoMosaicZipFile`, its three bands loaded and
    // passed to the same header and level writers. An exported lot equal to this shows the window
    // carried nothing over from an earlier tile.
    std::string bytes;
    TestSupport::quietly([&] {
        IO::OrthoMosaicZipFile image;
        image.open(name, "tif", folder);
        for (int b = 0; b < 3; ++b)
            image.loadBand(b, 0, 0.0, 1.0, true, false);
        // The sink accepts every piece, so the whole lot is collected.
        const OrthoMosaicExport::ByteSink sink = [&bytes](std::string_view piece) {
            bytes.append(piece);
            return true;
        };
        OrthoMosaicExport::writeHeader(sink, image.originX, image.originY);
        OrthoMosaicExport::writeLevels(sink,
                                       {image.bands[0].levels[0].data.get(), image.bands[1].levels[0].data.get(),
                                        image.bands[2].levels[0].data.get()},
                                       shape);
    });
    return bytes;
}

// Sorted names, so a comparison does not depend on the order in which the file system lists the
// folder.
std::vector<std::string> folderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// -------------------------------------------------------- the lot writer

// Three bands of a w x h tile held in memory.
struct Bands {
    // Each of the three vectors must hold `width * height` samples; `pointers()` gives them in
    // band order, the order the writer writes its planes.
    int width;
    int height;
    std::array<std::vector<float>, 3> values;
    std::array<const float*, 3> pointers() const { return {values[0].data(), values[1].data(), values[2].data()}; }
};

// `calls` counts every call to the sink, the refused one included, and `bytes` keeps only what was
// accepted.
struct Written {
    std::string bytes;
    int calls = 0;
};

// The sink refuses its call numbered `failAtCall`, counting from 0 with the header as call 0; the
// default of -1 never matches, so every piece is accepted.
WriteResult writeLot(const Bands& bands, Written& out, int failAtCall = -1)
{
    const OrthoMosaicExport::ByteSink sink = [&out, failAtCall](std::string_view piece) {
        if (out.calls++ == failAtCall)
            return false;
        out.bytes.append(piece);
        return true;
    };
    EXPECT_TRUE(OrthoMosaicExport::writeHeader(sink, -741000.0, -1044000.0));
    return OrthoMosaicExport::writeLevels(sink, bands.pointers(), {bands.width, bands.height});
}

TEST(OrthoLotWriter, WritesHeaderAndEveryLevelAsThreePlanesInBandOrder)
{
    // 12 x 10: no level past 0 divides evenly, and level 3 is 2 x 2.
    Bands bands{12, 10, {}};
    for (auto& band : bands.values)
        band.resize(120);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 12; ++x) {
            bands.values[0][y * 12 + x] = 0.5f;
            bands.values[1][y * 12 + x] = static_cast<float>(x) / 11.0f;
            bands.values[2][y * 12 + x] = 1.0f;
        }
    }
    Written out;
    std::string log;
    WriteResult result = WriteResult::WriteFailed;
    log = captured([&] { result = writeLot(bands, out); });
    ASSERT_EQ(result, WriteResult::Written);

    // Each level halves the previous one and rounds up: 12 x 10, 6 x 5, 3 x 3, 2 x 2. That gives
    // 19 + 3 * (120 + 30 + 9 + 4) = 508 bytes, and 13 calls.
    const LotShape shape{12, 10};
    ASSERT_EQ(static_cast<std::int64_t>(out.bytes.size()), shape.fileSize());
    EXPECT_EQ(shape.fileSize(), 19 + 3 * (12 * 10 + 6 * 5 + 3 * 3 + 2 * 2));
    EXPECT_EQ(out.calls, 1 + 4 * 3) << "the header, then one call per plane";

    // The header is copied out of the written bytes, then checked for the magic and the corner
    // given to `writeHeader`.
    Format::HeaderBytes header{};
    std::memcpy(header.data(), out.bytes.data(), header.size());
    EXPECT_TRUE(Format::hasMagic(header));
    EXPECT_EQ(Format::headerX(header), -741000.0);
    EXPECT_EQ(Format::headerY(header), -1044000.0);

    // A byte's offset is the header, then three planes for each lower level, then earlier planes
    // of its own level, then row-major position; for example, level 1 plane 0 starts at 19 + 3 *
    // 120 = 379.
    auto byteAt = [&](int level, int plane, int x, int y) {
        std::int64_t offset = Format::headerSize;
        for (int k = 0; k < level; ++k)
            offset += 3 * shape.level(k).planeBytes();
        offset += plane * shape.level(level).planeBytes() + static_cast<std::int64_t>(y) * shape.level(level).width + x;
        return static_cast<int>(static_cast<unsigned char>(out.bytes[static_cast<std::size_t>(offset)]));
    };
    // Averaging a constant band gives back the same constant, so bands 0 and 2 give the same byte
    // at every level.
    for (int level = 0; level < 4; ++level) {
        const OrthoMosaicExport::LevelSize size = shape.level(level);
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                EXPECT_EQ(byteAt(level, 0, x, y), 128) << "0.5 * 255 + 0.5 rounds to 128";
                EXPECT_EQ(byteAt(level, 2, x, y), 255);
            }
        }
    }
    // At level 0 the sample is `x / 11`, scaled to 255 and rounded by adding 0.5 and truncating: x
    // = 11 gives 255.5, so byte 255.
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(byteAt(0, 1, x, 3), static_cast<int>(static_cast<float>(x) / 11.0f * 255.0f + 0.5f));
    // The last level-3 column covers columns 8..11 and four mirrored ones
    // past the edge: the mean of columns 8..11, not half of it.
    const float lastColumn = (8.0f + 9.0f + 10.0f + 11.0f) / 4.0f / 11.0f;
    EXPECT_NEAR(byteAt(3, 1, 1, 0), lastColumn * 255.0f + 0.5f, 1.0);
    // Row 1 of level 3 covers rows 8..15, mostly mirrored, but band 1 depends only on x; column 0
    // covers columns 0..7, whose mean is 3.5.
    EXPECT_NEAR(byteAt(3, 1, 0, 1), (3.5f / 11.0f) * 255.0f + 0.5f, 1.0);

    // A convert and a write line for each of the four levels, with scaling lines only before
    // levels 1 and 2, exactly as the writer prints them.
    EXPECT_EQ(log, "Converting original img data... done\n"
                   "Writing original img data... done\n"
                   "Scaling down by 2... done\n"
                   "Converting scaled down by 2 img data... done\n"
                   "Writing scaled down by 2 img data... done\n"
                   "Scaling down by 4... done\n"
                   "Converting scaled down by 4 img data... done\n"
                   "Writing scaled down by 4 img data... done\n"
                   "Converting scaled down by 8 img data... done\n"
                   "Writing scaled down by 8 img data... done\n");
}

// A 16 x 1 tile puts the band-0 samples in the first 16 bytes after the header. Out-of-range, NaN,
// infinite and near-boundary samples each must give the byte `Format::planeByte` gives, so the
// writer and the format round the same way.
TEST(OrthoLotWriter, ConvertsEverySampleAsTheFormatRoundsIt)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const std::vector<float> samples{0.0f, 0.5f, 1.0f, 1.0f / 510.0f, 0.9999f, 127.5f / 255.0f, 0.25f, 0.75f,
                                     -0.5f, 1.5f, nan, infinity, -infinity, 1e-8f, 0.998f, 0.002f};
    Bands bands{16, 1, {samples, samples, samples}};
    Written out;
    TestSupport::quietly([&] { EXPECT_EQ(writeLot(bands, out), WriteResult::Written); });
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(static_cast<unsigned char>(out.bytes[Format::headerSize + i]), Format::planeByte(samples[i]))
            << samples[i];
}

TEST(OrthoLotWriter, StopsAtTheFirstRefusedWrite)
{
    Bands bands{8, 8, {std::vector<float>(64, 0.25f), std::vector<float>(64, 0.5f), std::vector<float>(64, 0.75f)}};
    // Call 0 is the header, 2 and 7 are planes inside levels, and 12 is the last plane of level 3,
    // since 1 + 4 * 3 calls are made in all.
    for (const int failing : {0, 2, 7, 12}) {
        Written out;
        WriteResult result = WriteResult::Written;
        TestSupport::quietly([&] {
            const OrthoMosaicExport::ByteSink sink = [&out, failing](std::string_view piece) {
                if (out.calls++ == failing)
                    return false;
                out.bytes.append(piece);
                return true;
            };
            const bool header = OrthoMosaicExport::writeHeader(sink, 0.0, 0.0);
            // A refused header is a failure on its own: `writeLevels` is not called, so `calls`
            // stays at 1.
            result = header ? OrthoMosaicExport::writeLevels(sink, bands.pointers(), {8, 8})
                            : WriteResult::WriteFailed;
        });
        EXPECT_EQ(result, WriteResult::WriteFailed) << failing;
        // Exactly one call past the last accepted piece: the refused one.
        EXPECT_EQ(out.calls, failing + 1) << "nothing is written after the refusal";
    }
}

TEST(OrthoLotWriter, TheFullLotIsTheFormatsLayout)
{
    // 375000019 is the header plus the three level-0 planes, where the level-1 band-0 plane
    // begins; the full-tile test reads its first byte there.
    const LotShape full = OrthoMosaicExport::fullLot;
    EXPECT_EQ(full.fileSize(), 498048769);
    EXPECT_EQ(full.level(3).width, 1563);
    EXPECT_EQ(Format::headerSize + 3 * full.level(0).planeBytes(), 375000019) << "level 1, band 0";
}

// ------------------------------------------------------------- the window

class OrthoWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // Stored paths are cleared, as a window opens the zip it remembers when it is built; the
        // zip path is inside the fresh temporary folder.
        QSettings().clear();
        zip = dir.file("Mosaic.zip");
        fs::create_directories(out);
    }

    // The window is built inside `TestSupport::quietly` and may reopen the zip stored in the
    // settings.
    std::unique_ptr<OrthoManager> makeWindow()
    {
        std::unique_ptr<OrthoManager> window;
        TestSupport::quietly([&] { window = std::make_unique<OrthoManager>(); });
        return window;
    }

    // Column 1 shows the tile's name without folder or extension, as the listing test expects.
    QStringList rowNames(const OrthoManager& window) const
    {
        QStringList names;
        QTreeWidget* tree = window.ui->treeWidgetTiles;
        for (int row = 0; row < tree->topLevelItemCount(); ++row)
            names.append(tree->topLevelItem(row)->text(1));
        return names;
    }

    // The check box is the item widget of column 0; `qobject_cast` gives null for any other
    // widget, which the listing test asserts against.
    QCheckBox* box(const OrthoManager& window, int row) const
    {
        QTreeWidget* tree = window.ui->treeWidgetTiles;
        return qobject_cast<QCheckBox*>(tree->itemWidget(tree->topLevelItem(row), 0));
    }

    // The window names a tile by the zip's path, a slash and the entry, as its `tilePaths` hold
    // them.
    QString tilePath(const std::string& entry) const { return QString::fromStdString(zip + "/" + entry); }

    TestSupport::TempDir dir;
    std::string zip;
    fs::path out = dir.path() / "lots";
    // Records every dialog and message box the window raises, and answers file dialogs from the
    // queued `fileAnswers`.
    ShellTest::Dialogs dialogs;
};

TEST_F(OrthoWindow, ListsTheTilesOfTheZipByLocationAndRemembersIt)
{
    const std::string tile = tileBytes(Tile{});
    addToZip(zip, "tiles/Praha_1.tif", tile);
    addToZip(zip, "tiles/Praha_1.tif.aux.xml", "<PAMDataset></PAMDataset>");
    addToZip(zip, "tiles/Brno_1.tiff", tile);
    addToZip(zip, "readme.txt", "tiles");
    addToZip(zip, "tiles/Praha_2.v2.tif", tile);

    auto window = makeWindow();
    dialogs.fileAnswers.append(QStringList{QString::fromStdString(zip)});
    window->ui->toolButtonPathSelection->click();
    ASSERT_EQ(dialogs.fileRequests.size(), 1);
    EXPECT_EQ(dialogs.fileRequests[0].caption, "Load image data");
    EXPECT_EQ(dialogs.fileRequests[0].filter, "Zip file (*.zip)");
    EXPECT_TRUE(dialogs.messageTexts().isEmpty());

    // Tiles keep the zip's order; both `.tif` and `.tiff` count, and a name with a further dot
    // such as `Praha_2.v2.tif` still counts.
    EXPECT_EQ(window->tilePaths,
              QStringList({tilePath("tiles/Praha_1.tif"), tilePath("tiles/Brno_1.tiff"), tilePath("tiles/Praha_2.v2.tif")}))
        << "sidecars and other entries are no tiles";
    EXPECT_EQ(window->ui->lineEditPath->text(), QString::fromStdString(zip));
    QStringList locations;
    for (int i = 0; i < window->ui->comboBoxLocation->count(); ++i)
        locations.append(window->ui->comboBoxLocation->itemText(i));
    // "All tiles" comes first, then the part of each name before the underscore, in order of first
    // appearance.
    EXPECT_EQ(locations, QStringList({"All tiles", "Praha", "Brno"}));
    EXPECT_EQ(rowNames(*window), QStringList({"Praha_1", "Brno_1", "Praha_2"}));
    for (int row = 0; row < 3; ++row) {
        ASSERT_NE(box(*window, row), nullptr);
        EXPECT_FALSE(box(*window, row)->isChecked());
        // A box's id is the tile's index in `tilePaths`, not its row: once filtered, row 1 is
        // `Praha_2`, tile 2.
        EXPECT_EQ(box(*window, row)->property("id").toInt(), row);
    }

    // A location keeps only its tiles; Select All checks only those rows.
    window->ui->comboBoxLocation->setCurrentIndex(1);
    EXPECT_EQ(rowNames(*window), QStringList({"Praha_1", "Praha_2"}));
    EXPECT_EQ(box(*window, 1)->property("id").toInt(), 2);
    window->ui->pushButtonSelectAllTiles->click();
    EXPECT_TRUE(box(*window, 0)->isChecked() && box(*window, 1)->isChecked());
    window->ui->pushButtonUnSelectAllTiles->click();
    EXPECT_FALSE(box(*window, 0)->isChecked() || box(*window, 1)->isChecked());

    // A new window opens the same zip again.
    auto again = makeWindow();
    EXPECT_EQ(again->sourceZipPath, QString::fromStdString(zip));
    EXPECT_EQ(again->sourceDirectory, QString::fromStdString(dir.path().string()));
    EXPECT_EQ(rowNames(*again), QStringList({"Praha_1", "Brno_1", "Praha_2"}));
}

TEST_F(OrthoWindow, AZipWithoutTilesIsRefusedAndForgotten)
{
    addToZip(zip, "tiles/Praha_1.tif", tileBytes(Tile{}));
    auto window = makeWindow();
    // A good zip is opened first, so the test shows that a bad choice clears what was loaded.
    ASSERT_TRUE(window->openSourceZip(QString::fromStdString(zip)));

    const std::string empty = dir.file("empty.zip");
    addToZip(empty, "tiles/Praha_1.tif.aux.xml", "<PAMDataset></PAMDataset>");
    for (const std::string& chosen : {empty, dir.file("missing.zip")}) {
        dialogs.fileAnswers.append(QStringList{QString::fromStdString(chosen)});
        window->ui->toolButtonPathSelection->click();
        EXPECT_TRUE(window->sourceZipPath.isEmpty());
        EXPECT_TRUE(window->ui->lineEditPath->text().isEmpty());
        EXPECT_EQ(window->ui->treeWidgetTiles->topLevelItemCount(), 0);
    }
    // One message for each refused choice: a zip holding only a sidecar and a file that does not
    // exist are refused alike.
    EXPECT_EQ(dialogs.messageTexts(), QStringList({"Unsupported source zip file", "Unsupported source zip file"}));
    EXPECT_EQ(dialogs.requests[0].icon, 0);
    // The stored choice stays the last good zip.
    EXPECT_EQ(QSettings().value("orthoManager/sourceFilePath").toString(), QString::fromStdString(zip));
}

// Listing a zip costs time in the square of its entries: one that holds far
// more entries than a mosaic's tiles and side-cars is refused unlisted, also
// when its end record declares a single entry while a zip64 locator at the
// very end of the archive, cut short by the end of the file, declares them
// all (GDAL's zip reader takes the locator and lists every entry), and when
// it declares none (the reader then lists every record).
TEST_F(OrthoWindow, AZipOfMoreEntriesThanAnyMosaicIsRefused)
{
    // One real tile and 5000 empty entries, each in its own folder.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entries;
    const std::string tile = tileBytes(Tile{});
    entries.emplace_back("tiles/Praha_1.tif", std::vector<std::uint8_t>(tile.begin(), tile.end()));
    for (int i = 1; i <= 5000; ++i)
        entries.emplace_back("notes/" + std::to_string(i) + "/readme.txt", std::vector<std::uint8_t>{});
    for (const char* count : {"declared", "hidden", "declared as none"}) {
        SCOPED_TRACE(count);
        // Each variant is written into its own folder, so the three archives do not overwrite one
        // another.
        const fs::path crowded = dir.path() / count;
        fs::create_directories(crowded);
        const fs::path archive = HostileInputs::writeArchive(crowded, entries);
        // `count` is a `const char*`, so it is compared as a `std::string` and not as a pointer.
        if (count == std::string("hidden"))
            HostileInputs::hideEntryCount(archive, HostileInputs::HiddenCount::Zip64Locator, 1);
        else if (count == std::string("declared as none"))
            HostileInputs::declareEntryCount(archive, HostileInputs::DeclaredCount::None);
        const std::string chosen = archive.string();

        // Earlier requests are cleared, so each variant's check sees only its own message.
        dialogs.requests.clear();
        auto window = makeWindow();
        dialogs.fileAnswers.append(QStringList{QString::fromStdString(chosen)});
        window->ui->toolButtonPathSelection->click();
        EXPECT_EQ(dialogs.messageTexts(), QStringList{"Unsupported source zip file"});
        EXPECT_TRUE(window->tilePaths.isEmpty());
        EXPECT_EQ(window->ui->treeWidgetTiles->topLevelItemCount(), 0);
    }
}

TEST_F(OrthoWindow, ExportWithoutAFolderAsksForOneAndOtherwiseStops)
{
    addToZip(zip, "tiles/Praha_1.tif", tileBytes(Tile{}));
    auto window = makeWindow();
    // The lot shape is set to the small tile's size; with the full default shape, every 24 x 20
    // tile would be refused.
    window->lotShape = {24, 20};
    ASSERT_TRUE(window->openSourceZip(QString::fromStdString(zip)));
    window->setAllTilesChecked(true);

    // No folder set and no answer queued: the folder dialog comes back empty, a message asks for a
    // folder and nothing is written.
    window->ui->pushButtonExport->click();
    ASSERT_EQ(dialogs.fileRequests.size(), 1);
    EXPECT_EQ(dialogs.fileRequests[0].kind, FileDialogRequest::Kind::Directory);
    EXPECT_EQ(dialogs.fileRequests[0].caption, "Select directory");
    EXPECT_EQ(dialogs.messageTexts(), QStringList({"Select the export directory"}));
    EXPECT_TRUE(folderEntries(out).empty());

    // Chosen in the dialog: stored, shown and used.
    dialogs.fileAnswers.append(QStringList{QString::fromStdString(out.string())});
    std::string log = captured([&] { window->ui->pushButtonExport->click(); });
    EXPECT_EQ(window->ui->lineEditBinDirPath->text(), QString::fromStdString(out.string()));
    EXPECT_EQ(QSettings().value("orthoManager/exportDirectoryPath").toString(), QString::fromStdString(out.string()));
    // The lot is named after the tile with `.bin` in place of `.tif`.
    EXPECT_EQ(folderEntries(out), std::vector<std::string>({"Praha_1.bin"}));
    EXPECT_NE(log.find("Started file: Praha_1\n"), std::string::npos);
    EXPECT_NE(log.find("All files successfully created\n"), std::string::npos);
    EXPECT_EQ(dialogs.messageTexts().last(), "Export finished.\nPyramid files written: 1");
}

TEST_F(OrthoWindow, WritesGoodTilesAsAFreshReaderWouldAndListsTheRefusedOnes)
{
    // Two good tiles of different histograms, then tiles that are no lot:
    // another size, another projection, not north-up at 0.2 m, grey.
    Tile dark;
    dark.value = [](int b, int x, int y) { return static_cast<std::uint8_t>((x + y + b) % 40); };
    Tile bright;
    // Its projection has no EPSG codes, yet the tile is written.
    bright.projection = krovakWkt(false);
    bright.value = [](int b, int x, int y) { return static_cast<std::uint8_t>(150 + (x * 3 + y * 5 + b) % 100); };
    Tile odd;
    odd.width = 100;
    odd.height = 100;
    Tile utm;
    // A projection other than the lot's, refused with "not in Krovak East-North".
    utm.projection = epsgWkt(32633);
    Tile coarse;
    // Pixels of 0.4 m, refused as no north-up grid of 0.2 m pixels.
    coarse.transform = {-741000.0, 0.4, 0.0, -1044000.0, 0.0, -0.4};
    Tile grey;
    grey.bands = 1;
    addToZip(zip, "a/dark.tif", tileBytes(dark));
    addToZip(zip, "a/odd.tif", tileBytes(odd));
    addToZip(zip, "a/utm.tif", tileBytes(utm));
    addToZip(zip, "a/bright.tif", tileBytes(bright));
    addToZip(zip, "a/coarse.tif", tileBytes(coarse));
    addToZip(zip, "a/grey.tif", tileBytes(grey));

    auto window = makeWindow();
    window->lotShape = {24, 20};
    window->exportDirectory = QString::fromStdString(out.string());
    ASSERT_TRUE(window->openSourceZip(QString::fromStdString(zip)));
    window->setAllTilesChecked(true);
    const std::string log = captured([&] { window->ui->pushButtonExport->click(); });

    // Only the two good tiles give lots; the listing is sorted, so bright comes before dark.
    EXPECT_EQ(folderEntries(out), std::vector<std::string>({"bright.bin", "dark.bin"}));
    const std::string folder = "/vsizip/" + zip + "/a";
    for (const std::string name : {"dark", "bright"}) {
        const std::string lot = TestSupport::readFile((out / (name + ".bin")).string());
        EXPECT_EQ(static_cast<std::int64_t>(lot.size()), LotShape({24, 20}).fileSize());
        // Both lots were written by one window, one after the other; each equal to the lot of a
        // fresh reader shows no state shared between them.
        EXPECT_TRUE(lot == lotOfTile(folder, name, {24, 20})) << name << ": one object served both tiles";
    }

    const QStringList refused{tilePath("a/odd.tif"), tilePath("a/utm.tif"), tilePath("a/coarse.tif"),
                              tilePath("a/grey.tif")};
    std::string failedLines;
    for (const QString& path : refused)
        failedLines += "Failed file: " + path.toStdString() + "\n";
    // The failed lines are expected together, in the order of the zip.
    EXPECT_NE(log.find(failedLines), std::string::npos) << log;
    EXPECT_EQ(log.find("All files successfully created"), std::string::npos);

    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].icon, 2);
    const QString message = dialogs.requests[0].text;
    EXPECT_TRUE(message.startsWith("Export finished.\nPyramid files written: 2\nFailed files:\n")) << message.toStdString();
    for (const QString& path : refused)
        EXPECT_TRUE(message.contains(path)) << path.toStdString();
    // The message gives a reason for each refused tile.
    EXPECT_TRUE(message.contains("100 x 100 pixels instead of 24 x 20"));
    EXPECT_TRUE(message.contains("not in Krovak East-North"));
    EXPECT_TRUE(message.contains("not a north-up grid of 0.2 m pixels"));
    EXPECT_TRUE(message.contains("fewer than three bands"));
}

TEST_F(OrthoWindow, ATileThatCannotBeOpenedStopsTheExportThere)
{
    addToZip(zip, "a/first.tif", tileBytes(Tile{}));
    // 4000 bytes of 'x' in a `.tif` entry are no TIFF, so the tile cannot be opened.
    addToZip(zip, "a/broken.tif", std::string(4000, 'x'));
    addToZip(zip, "a/last.tif", tileBytes(Tile{}));
    auto window = makeWindow();
    window->lotShape = {24, 20};
    window->exportDirectory = QString::fromStdString(out.string());

    bool handled = true;
    const std::string log = captured([&] {
        // `exportTiles` returns false once the export is stopped.
        handled = window->exportTiles({tilePath("a/first.tif"), tilePath("a/broken.tif"), tilePath("a/last.tif")});
    });
    EXPECT_FALSE(handled);
    // The lot written before the stop is kept, and the tile after the broken one is never started.
    EXPECT_EQ(folderEntries(out), std::vector<std::string>({"first.bin"})) << "written lots stay";
    EXPECT_EQ(log.find("Started file: last"), std::string::npos);
    EXPECT_EQ(log.find("All files successfully created"), std::string::npos);
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].icon, 2);
    EXPECT_EQ(dialogs.requests[0].text, "Export stopped: " + tilePath("a/broken.tif")
                                            + ": the tile cannot be opened.\nPyramid files written: 1");
}

TEST_F(OrthoWindow, AFailedWriteLeavesNoLotAndKeepsAnOldOne)
{
    addToZip(zip, "a/kept.tif", tileBytes(Tile{}));
    addToZip(zip, "a/new.tif", tileBytes(Tile{}));
    // An old lot of the same name, to show a failed write does not replace it.
    TestSupport::writeFile((out / "kept.bin").string(), "old lot");
    auto window = makeWindow();
    window->lotShape = {24, 20};
    window->exportDirectory = QString::fromStdString(out.string());

    bool handled = true;
    {
        // Room for the header and a part of the first plane only.
        TestSupport::FileSizeLimit limit(300);
        // The limit must be in force, or no write fails and the test proves nothing.
        ASSERT_TRUE(limit.active());
        // The first tile's write fails and stops the export, so `new.bin` is not written either.
        TestSupport::quietly([&] { handled = window->exportTiles({tilePath("a/kept.tif"), tilePath("a/new.tif")}); });
    }
    EXPECT_FALSE(handled);
    // Neither the partial lot nor a temporary file is left, and the old `kept.bin` is untouched.
    EXPECT_EQ(folderEntries(out), std::vector<std::string>({"kept.bin"})) << "no partial lot, no temporary file";
    EXPECT_EQ(TestSupport::readFile((out / "kept.bin").string()), "old lot");
    ASSERT_EQ(dialogs.messageTexts().size(), 1);
    EXPECT_TRUE(dialogs.messageTexts()[0].contains("cannot be written")) << dialogs.messageTexts()[0].toStdString();

    // A folder that is gone stops the export the same way.
    window->exportDirectory = QString::fromStdString((dir.path() / "gone").string());
    TestSupport::quietly([&] { handled = window->exportTiles({tilePath("a/new.tif")}); });
    EXPECT_FALSE(handled);
    EXPECT_TRUE(dialogs.messageTexts().last().contains("cannot be created"));
}

// A tile whose histogram gives the automatic crop real limits in every band
// b: a tenth of the samples at 30 + b (the lowest bin above 500 samples), a
// tenth at 200 + b (the highest above 4000), the rest spread over 10..249,
// so samples are clamped at both ends.
std::uint8_t croppedSample(int b, int x, int y)
{
    // Along a row x * 7 runs through every residue mod 10, so residues 0 and 1 each take a tenth
    // of the pixels; the other eight tenths give 10..249.
    switch ((x * 7 + y * 3) % 10) {
    case 0:
        return static_cast<std::uint8_t>(200 + b);
    case 1:
        return static_cast<std::uint8_t>(30 + b);
    default:
        return static_cast<std::uint8_t>(10 + (x * 13 + y * 29 + b * 5) % 240);
    }
}

TEST_F(OrthoWindow, EveryLayoutOfATileGivesTheRecordedLot)
{
    // SHA-256 of the lot of the 301 x 203 tile below (no level divides
    // evenly, so every level mirrors its last blocks), as the export has
    // always written it.
    const std::string recorded = "211a6c029f6c2dcfaa638944a7502c01e4182433d079244b316586259ccbd62a";
    struct Layout {
        std::string name;
        int bands;
        std::vector<std::string> options;
    };
    // Band- and pixel-interleaved, strips, blocks and a fourth band: all must give the same
    // recorded hash, so neither the layout nor a band past the third changes the lot.
    const std::vector<Layout> layouts{
        {"band-interleaved", 3, {"COMPRESS=DEFLATE", "INTERLEAVE=BAND"}},
        {"pixel-interleaved strips of 7 rows", 3, {"INTERLEAVE=PIXEL", "BLOCKYSIZE=7"}},
        {"pixel-interleaved deflated 64 x 48 blocks", 3,
         {"COMPRESS=DEFLATE", "INTERLEAVE=PIXEL", "TILED=YES", "BLOCKXSIZE=64", "BLOCKYSIZE=48"}},
        {"four pixel-interleaved bands", 4, {"INTERLEAVE=PIXEL"}},
    };
    // 301 x 203 halves to 151 x 102, 76 x 51 and 38 x 26, rounding up.
    const LotShape shape{301, 203};
    QStringList paths;
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        Tile tile;
        tile.width = shape.width;
        tile.height = shape.height;
        tile.bands = layouts[i].bands;
        tile.value = croppedSample;
        tile.layout = layouts[i].options;
        const std::string entry = "a/layout" + std::to_string(i) + ".tif";
        addToZip(zip, entry, tileBytes(tile));
        paths.append(tilePath(entry));
    }

    auto window = makeWindow();
    window->lotShape = shape;
    window->exportDirectory = QString::fromStdString(out.string());
    bool handled = false;
    TestSupport::quietly([&] { handled = window->exportTiles(paths); });
    EXPECT_TRUE(handled);
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        SCOPED_TRACE(layouts[i].name);
        const std::string name = "layout" + std::to_string(i);
        const std::string lot = TestSupport::readFile((out / (name + ".bin")).string());
        ASSERT_EQ(static_cast<std::int64_t>(lot.size()), shape.fileSize());
        EXPECT_EQ(
            QCryptographicHash::hash(QByteArray::fromStdString(lot), QCryptographicHash::Sha256).toHex().toStdString(),
            recorded);
        // Each lot must also equal the lot of a fresh `OrthoMosaicZipFile` loading the same entry
        // band by band.
        EXPECT_TRUE(lot == lotOfTile("/vsizip/" + zip + "/a", name, shape)) << "read band by band";
    }
}

// ------------------------------------------------------ a full-size tile

// Sample of the full-size tile; every value 0..255 is frequent in every
// band, so the automatic crop maps 1..255 onto [0, 1].
std::uint8_t fullSample(int b, int x, int y)
{
    // Band b is shifted by 85 * b, so the three planes differ, and each value 0..255 recurs along
    // every row.
    return static_cast<std::uint8_t>((x + 3 * y + 85 * b) & 255);
}

// Maps 1..255 onto [0, 1]: 1 gives 0 and 255 gives 1, and 0 gives -1/254, clamped to 0.
float normalised(int b, int x, int y)
{
    const float lo = 1.0f;
    const float hi = 255.0f;
    return std::clamp((static_cast<float>(fullSample(b, x, y)) - lo) * (1.0f / (hi - lo)), 0.0f, 1.0f);
}

// The byte of pixel (x, y) of a level: the mean of its block of normalised
// samples, summed as the box average sums it, mirrored past the edges.
int expectedByte(int level, int b, int x, int y)
{
    // A level-n pixel averages an f x f block with f = 2^n. Past the edge, p maps to 2 * size - 1
    // - p: for a size of 10, 10 gives 9 and 11 gives 8.
    const int f = 1 << level;
    auto mirror = [](int p, int size) { return p < size ? p : 2 * size - 1 - p; };
    float sum = 0.0f;
    // Rows outer and columns inner, so the float sum is built in the same order as the box average
    // builds it, and matches it bit for bit.
    for (int r = 0; r < f; ++r)
        for (int c = 0; c < f; ++c)
            sum += normalised(b, mirror(x * f + c, Format::fullWidth), mirror(y * f + r, Format::fullHeight));
    return Format::planeByte(sum / static_cast<float>(f * f));
}

// The full tile in a zip, written once per build and shared by the test
// processes.
fs::path fullTileZip()
{
    // The builder runs only when the named folder is not cached yet; the zip also holds a 100 x
    // 100 tile and a sidecar, so the export refuses one tile and lists only two.
    const fs::path folder = TestSupport::cachedFolder("ortho full tile 2", [](const fs::path& into) {
        Tile tile;
        tile.width = Format::fullWidth;
        tile.height = Format::fullHeight;
        tile.value = fullSample;
        const std::string zipPath = (into / "Full.zip").string();
        addToZip(zipPath, "tiles/A_9-0.tif", tileBytes(tile));
        Tile odd;
        odd.width = 100;
        odd.height = 100;
        addToZip(zipPath, "tiles/odd.tif", tileBytes(odd));
        addToZip(zipPath, "tiles/odd.tif.aux.xml", "<PAMDataset></PAMDataset>");
    });
    return folder / "Full.zip";
}

TEST_F(OrthoWindow, AFullTileBecomesALotThatThePyramidReadsAtEveryLevel)
{
    const std::string fullZip = fullTileZip().string();
    auto window = makeWindow();
    // No lot shape is set: the window keeps its default full lot.
    window->exportDirectory = QString::fromStdString(out.string());
    ASSERT_TRUE(window->openSourceZip(QString::fromStdString(fullZip)));
    ASSERT_EQ(window->tilePaths.size(), 2) << "the sidecar is no tile";
    window->setAllTilesChecked(true);
    std::string log = captured([&] { window->ui->pushButtonExport->click(); });
    // The 100 x 100 tile is refused and logged, and the full tile is still written.
    EXPECT_NE(log.find("Failed file: " + fullZip + "/tiles/odd.tif\n"), std::string::npos) << log;
    EXPECT_EQ(folderEntries(out), std::vector<std::string>({"A_9-0.bin"}));
    const fs::path lot = out / "A_9-0.bin";
    // The full lot's file size, as `OrthoMosaicExport::fullLot.fileSize()` gives it.
    ASSERT_EQ(fs::file_size(lot), 498048769u);

    // The lot's first bytes and the start of the level-1 band-0 plane.
    {
        std::ifstream in(lot, std::ios::binary);
        Format::HeaderBytes header{};
        in.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
        EXPECT_TRUE(Format::hasMagic(header));
        EXPECT_EQ(Format::headerX(header), -741000.0);
        EXPECT_EQ(Format::headerY(header), -1044000.0);
        // The header plus the three level-0 planes: the first byte of the level-1 band-0 plane.
        in.seekg(375000019);
        char first = 0;
        in.read(&first, 1);
        EXPECT_EQ(static_cast<unsigned char>(first), expectedByte(1, 0, 0, 0));
    }

    // Read back through the pyramid data set: the lot alone at level 0, then
    // as the north-west lot of mosaics read at levels 1, 2 and 3 (the other
    // lots come from the no-data lot). One band per level, all three planes
    // over the four levels.
    TestSupport::ScopedWorkingDirectory cwd;
    // The map and the no-data lot are written into a working directory that lasts only for this
    // test; `_noData` lies beside the exported lot.
    OrthoLots::writeText(cwd.path() / "orthomosaicMap.ini", "1;1\nA;0;0;-741000;-1044000\n");
    OrthoLots::writeLot(OrthoLots::lotPath(out, "_noData"), 0.0, 0.0);
    struct Read {
        int level;
        int band;
        double x2;  // lower-right corner of the area, from the tile's upper-left one
        double y2;
    };
    // Each area starts 1 m inside the tile's north-west corner; x2 and y2 are metres east and
    // south of that corner. The sizes are chosen so that `openRegion` picks levels 1, 2 and 3,
    // which the `pyramidLevel` assertion checks.
    for (const Read read : {Read{0, 0, 0, 0}, Read{1, 1, 4000, 1}, Read{2, 2, 11000, 1}, Read{3, 0, 11000, 7000}}) {
        SCOPED_TRACE(read.level);
        IO::OrthoMosaicBinFile mosaic;
        TestSupport::quietly([&] {
            if (read.level == 0)
                mosaic.open("A_9-0", "bin", out.string());
            else
                mosaic.openRegion(-741000.0 + 1.0, -1044000.0 - 1.0, -741000.0 + read.x2, -1044000.0 - read.y2,
                                  out.string());
            mosaic.loadBand(read.band, 0, 0.0, 1.0, false, true);
        });
        ASSERT_EQ(mosaic.pyramidLevel, read.level);
        ASSERT_TRUE(mosaic.isLoaded(read.band, 0));
        const OrthoMosaicExport::LevelSize size = OrthoMosaicExport::fullLot.level(read.level);
        const float* raster = mosaic.bands[static_cast<std::size_t>(read.band)].levels[0].data.get();
        // Rows are `mosaic.width` wide: for a region this spans more than one lot, so x can run
        // past the end of this lot.
        auto at = [&](int x, int y) {
            return static_cast<int>(raster[static_cast<std::size_t>(y) * static_cast<std::size_t>(mosaic.width)
                                           + static_cast<std::size_t>(x)]);
        };
        // The four corners, where blocks mirror past two edges; a point inside; and one near the
        // east edge.
        for (const auto [x, y] : std::vector<std::pair<int, int>>{
                 {0, 0}, {size.width - 1, 0}, {0, size.height - 1}, {size.width - 1, size.height - 1},
                 {size.width / 2 + 3, size.height / 3 + 1}, {size.width - 2, 17}})
            EXPECT_EQ(at(x, y), expectedByte(read.level, read.band, x, y)) << x << ", " << y;
        // The column just east of the lot comes from the no-data lot, which reads 0.
        if (read.level > 0)
            EXPECT_EQ(at(size.width, 0), 0) << "the next lot is the no-data lot";
    }
}

} // namespace
