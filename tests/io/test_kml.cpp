/*
 * Tests the KML curve writer and reader. Curves in pixel units are turned into a document by
 * IO::kmlDocument and IO::saveKmlCurves through a converter, then read back by
 * IO::parseKmlDocument and IO::loadKmlCurves. The tests check the exact layout, escaping, the
 * fallback names, and the ceilings on curves, points, name bytes and file size, which
 * IO::kmlSaveCheck applies when writing and the loader applies when reading. They also check that
 * a decimal-comma locale changes nothing and that GDAL's LIBKML driver reads the written geometry.
 * The shared `fake` converter, the document builders and loadText tie the tests together; loadText
 * writes text to a temporary file and captures the log.
 */
#include <chrono>
#include <cmath>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <cctype>
#include <string>
#include <vector>

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include "io/File.h"
#include "io/KmlCurves.h"
#include "support/TestSupport.h"
#include "test_hostile_inputs.h"
#include "test_kml_locale.h"

namespace fs = std::filesystem;
using IO::File;

namespace {

// A linear stand-in for a data set's georeference: 1000 pixels per degree,
// pixel (0, 0) at 14 E, 50 N. Points north of 89 degrees cannot be placed,
// pixels left of -1000 have no position.
class FakeConverter : public IO::KmlConverter {
public:
    // Maps linearly at 1000 pixels a degree. For example, pixel (500, 250) gives lon 14 + 0.5 =
    // 14.5 and lat 50 - 0.25 = 49.75, which is the second coordinate line of the byte-for-byte
    // layout test.
    bool pixelToLonLat(double x, double y, double& lon, double& lat) const override
    {
        // The only failure of this direction. A point at x = -5000 reaches it, so saving such a
        // curve fails with MissingMetadata.
        if (x < -1000.0)
            return false;
        lon = 14.0 + x / 1000.0;
        lat = 50.0 - y / 1000.0;
        return true;
    }
    // Exact inverse of pixelToLonLat, used by the reader: lon 14.1 gives x = 100 and lat 50.1
    // gives y = -100.
    bool lonLatToPixel(double lon, double lat, double& x, double& y) const override
    {
        // The reader's table case of latitude 95 ends here, and the expected curves show that such
        // a point is dropped rather than the file refused.
        if (lat > 89.0)
            return false;
        x = (lon - 14.0) * 1000.0;
        y = (50.0 - lat) * 1000.0;
        return true;
    }
};

// One shared converter, used by document, parse and loadText, so that written and read coordinates
// agree.
const FakeConverter fake;

using Curves = std::vector<std::vector<Point2D>>;

// Builds one ExtendedData line with its four leading tabs, so expected strings match the writer's
// indentation exactly.
std::string paramLine(const std::string& key, const std::string& value)
{
    return "\t\t\t\t<SimpleData name=\"" + key + "\">" + value + "</SimpleData>\n";
}

// Lists left empty make the writer fall back to its defaults. locTile defaults to T33UXP, as in
// the layout test.
std::string document(const Curves& curves, const std::vector<std::string>& names,
                     const std::vector<std::string>& codes = {}, const std::vector<std::string>& types = {},
                     const std::vector<std::vector<double>>& params = {}, const std::string& locTile = "T33UXP")
{
    return IO::kmlDocument(curves, names, codes, types, params, locTile, fake);
}

// Lon/lat pairs of a curve back in the fake converter's degrees.
std::vector<std::pair<double, double>> lonLats(const std::vector<Point2D>& points)
{
    // Applies pixelToLonLat's formula without its x < -1000 refusal, so that reader results can be
    // compared in degrees with the tables and with GDAL's output.
    std::vector<std::pair<double, double>> out;
    for (const auto& p : points)
        out.emplace_back(14.0 + p.x / 1000.0, 50.0 - p.y / 1000.0);
    return out;
}

// "file" is the file name that fallback names are built from, so unnamed placemarks come back as
// file_0, file_1 and so on.
IO::KmlCurves parse(const std::string& text)
{
    return IO::parseKmlDocument(text, fake, "file");
}


// ------------------------------------------------------------------ ceilings

// Hand-made documents of many placemarks, built by plain appends: curve i
// holds points[i] tuples near 14 E, 50 N and is named by escapedNames[i] as
// written in the file (no name past the end of the list).
std::string placemarkDocument(const std::vector<std::size_t>& points, const std::vector<std::string>& escapedNames)
{
    // "14." gives 3 bytes, three digits 3 and ",50.1,0\n" 8, for 14 in all. 100 + k % 900 always
    // has three digits (100 to 999), so every tuple has the same length.
    constexpr std::size_t tupleBytes = 14;  // "14.ddd,50.1,0\n"
    std::string tuples;
    // The pool is built once, as long as the largest curve, and every curve then takes a prefix of
    // it.
    for (std::size_t k = 0; k < *std::max_element(points.begin(), points.end()); ++k)
        tuples += "14." + std::to_string(100 + k % 900) + ",50.1,0\n";
    std::string text = "<kml><Folder>\n";
    for (std::size_t i = 0; i < points.size(); ++i) {
        text += "<Placemark>";
        // Placemarks past the end of the name list get no name element, so the reader names them
        // itself.
        if (i < escapedNames.size())
            text += "<name>" + escapedNames[i] + "</name>";
        text += "<LinearRing><coordinates>\n";
        // Because each tuple is exactly tupleBytes long, the first points[i] * 14 bytes hold
        // exactly points[i] whole tuples.
        text.append(tuples, 0, points[i] * tupleBytes);
        text += "</coordinates></LinearRing></Placemark>\n";
    }
    return text + "</Folder></kml>\n";
}

// count names whose escaped sizes add up to total: "&" and 'n's, each name
// of at least 5 bytes.
std::vector<std::string> namesOfEscapedSize(std::size_t count, std::size_t total)
{
    // Splits total as evenly as possible. For count 2 and total 11 the shares are 6 and 5, giving
    // "&n" and "&", which escape to "&amp;n" (6 bytes) and "&amp;" (5 bytes). A share under 5
    // would wrap the unsigned length, so total / count must be at least 5.
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        // The first total % count names take one byte more, so the shares add up to total exactly.
        const std::size_t share = total / count + (i < total % count ? 1 : 0);
        names.push_back("&" + std::string(share - 5, 'n'));
    }
    return names;
}

// Writes the names as they appear in the file by replacing the single leading '&' that
// namesOfEscapedSize puts first with "&amp;".
std::vector<std::string> escaped(const std::vector<std::string>& names)
{
    std::vector<std::string> out;
    for (const std::string& name : names)
        out.push_back("&amp;" + name.substr(1));
    return out;
}

// A curve file's load with the log it writes.
struct Loaded {
    // Stays NoError unless fileErrorOf reports a failure of the load.
    File::error error = File::error::NoError;
    std::string log;
    Curves curves;
    std::vector<std::string> names;
};

// Each call overwrites curves.kml in dir. The vectors start empty, so a refused file can be
// checked to have added nothing.
Loaded loadText(const TestSupport::TempDir& dir, const std::string& text, const IO::KmlConverter& converter = fake)
{
    const std::string path = dir.file("curves.kml");
    TestSupport::writeFile(path, text);
    Loaded loaded;
    loaded.log = TestSupport::capturedStdout([&] {
        loaded.error = TestSupport::fileErrorOf(
            [&] { IO::loadKmlCurves(path, "kml", converter, loaded.curves, loaded.names); });
    });
    return loaded;
}

// Total points over all curves, compared against the points ceiling.
std::size_t pointsOf(const Curves& curves)
{
    std::size_t count = 0;
    for (const auto& curve : curves)
        count += curve.size();
    return count;
}


} // namespace

// ------------------------------------------------------------------ writer

TEST(KmlWriter, WritesTheDocumentLayoutByteForByte)
{
    // One closed ring of three points. With semiSeg the parameter values 0.5 and 2.0 show up only
    // as the fixed text the writer uses, never as numbers.
    const Curves curves{{{0, 0}, {500, 250}, {0, 0}}};
    // Every coordinate has twelve decimals, and pixel (500, 250) appears as 14.5, 49.75.
    const std::string expected =
        "<kml>\n"
        "\t<Folder>\n"
        "\t\t<Placemark>\n"
        "\t\t\t<name>meadow</name>\n"
        "\t\t\t<ExtendedData>\n"
        "\t\t\t\t<SimpleData name=\"code\">6510</SimpleData>\n"
        "\t\t\t\t<SimpleData name=\"locTile\">T33UXP</SimpleData>\n"
        "\t\t\t\t<SimpleData name=\"segmType\">semiSeg</SimpleData>\n"
        "\t\t\t\t<SimpleData name=\"paramSemiSegm\">123</SimpleData>\n"
        "\t\t\t</ExtendedData>\n"
        "\t\t\t<LinearRing>\n"
        "\t\t\t\t<tessellate>0</tessellate>\n"
        "\t\t\t\t<altitudeMode>clampToGround</altitudeMode>\n"
        "\t\t\t\t<coordinates>\n"
        "\t\t\t\t\t14.000000000000,50.000000000000,0\n"
        "\t\t\t\t\t14.500000000000,49.750000000000,0\n"
        "\t\t\t\t\t14.000000000000,50.000000000000,0\n"
        "\t\t\t\t</coordinates>\n"
        "\t\t\t</LinearRing>\n"
        "\t\t</Placemark>\n"
        "\t</Folder>\n"
        "</kml>\n";
    EXPECT_EQ(document(curves, {"meadow"}, {"6510"}, {"semiSeg"}, {{0.5, 2.0}}), expected);
}

// Whether a parameter line follows segmType and which key it uses depend on the type and on how
// many parameters are given. With no parameters the key is paramSegm with value unknown; adjust
// with one parameter gets no line.
TEST(KmlWriter, ParameterLineFollowsTypeAndParameters)
{
    struct Case {
        std::string type;
        std::vector<double> params;
        std::string line;  // empty: no parameter line
    };
    const Case cases[] = {
        {"semiSeg", {}, paramLine("paramSegm", "unknown")},
        {"adjust", {}, paramLine("paramSegm", "unknown")},
        {"semiSeg", {1.0, 7.0}, paramLine("paramSemiSegm", "123")},
        {"autoSeg", {3.0}, paramLine("paramAutoSegm", "456")},
        {"adjust", {3.0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type + " with " + std::to_string(c.params.size()) + " parameters");
        const std::string text = document({{{1, 1}}}, {"a"}, {"6510"}, {c.type}, {c.params});
        const std::string typeLine = paramLine("segmType", c.type);
        // Takes the text between the segmType line and the closing ExtendedData. Requiring it to
        // equal the expected line exactly also rules out any extra line.
        const auto from = text.find(typeLine);
        const auto to = text.find("\t\t\t</ExtendedData>\n");
        ASSERT_NE(from, std::string::npos);
        ASSERT_NE(to, std::string::npos);
        EXPECT_EQ(text.substr(from + typeLine.size(), to - from - typeLine.size()), c.line);
        // With autoSeg and the value 3.0, only the fixed text may follow the key, never the
        // parameter itself.
        EXPECT_EQ(text.find("paramAutoSegm\">3"), std::string::npos);  // values are never written
    }
}

TEST(KmlWriter, EmptySetIsTheBareFolder)
{
    // With no curves only the kml and Folder wrappers remain, each on its own line.
    EXPECT_EQ(document({}, {}), "<kml>\n\t<Folder>\n\t</Folder>\n</kml>\n");
}

TEST(KmlWriter, EveryCoordinateLineHasFiveTabsTwelveDecimalsAndZeroHeight)
{
    // The points map to lon 14.000123, lat 50.0075 and to lon 13.0001, lat 50 - 123.456789 =
    // -73.456789. The second one covers a negative latitude and is checked literally at the end.
    const std::string text = document({{{0.123, -7.5}, {-999.9, 123456.789}}}, {"x"});
    // Five tabs, [-]digits "." 12 digits "," [-]digits "." 12 digits ",0".
    auto number = [](const std::string& t, std::size_t& i) {
        if (i < t.size() && t[i] == '-')
            ++i;
        const std::size_t start = i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
            ++i;
        if (i == start || i >= t.size() || t[i] != '.')
            return false;
        const std::size_t decimals = ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
            ++i;
        return i - decimals == 12;
    };
    int count = 0;
    // Only coordinate lines start with five tabs, since every other line has at most four, so each
    // match is one coordinate line and count ends at the point count.
    for (std::size_t pos = text.find("\t\t\t\t\t"); pos != std::string::npos;
         pos = text.find("\t\t\t\t\t", pos + 1), ++count) {
        std::size_t i = pos + 5;
        // After the second number, the height must be written as ",0" followed by the line end.
        ASSERT_TRUE(number(text, i) && text[i++] == ',' && number(text, i) && text.compare(i, 3, ",0\n") == 0)
            << text.substr(pos, text.find('\n', pos) - pos);
    }
    EXPECT_EQ(count, 2);
    EXPECT_NE(text.find("\t\t\t\t\t13.000100000000,-73.456789000000,0\n"), std::string::npos);
}

TEST(KmlWriter, EscapesMarkupAndReadsItBack)
{
    // Covers all five XML specials in the name, and '<' in the code field. Parsing must give back
    // the raw name.
    const std::string name = "A & <B> \"q\" 'x'";
    const std::string text = document({{{1, 2}}}, {name}, {"65<10"});
    EXPECT_NE(text.find("<name>A &amp; &lt;B&gt; &quot;q&quot; &apos;x&apos;</name>"), std::string::npos);
    EXPECT_NE(text.find(">65&lt;10</SimpleData>"), std::string::npos);
    EXPECT_EQ(parse(text).names, std::vector<std::string>{name});
}

TEST(KmlWriter, ShortListsGiveTheDefaultsOfANewCurve)
{
    // Two curves with one name and no codes, types or parameters. The second curve gets an empty
    // name element, and the curves without a code or type get unknown for each.
    const std::string text = document({{{1, 2}}, {{3, 4}}}, {"only"}, {}, {}, {});
    EXPECT_NE(text.find("<name></name>"), std::string::npos);
    EXPECT_NE(text.find(paramLine("code", "unknown")), std::string::npos);
    EXPECT_NE(text.find(paramLine("segmType", "unknown")), std::string::npos);
}

TEST(KmlWriter, FailedConversionWritesNoFileAndKeepsAnOldOne)
{
    // The second point's x of -5000 makes pixelToLonLat fail, so the whole save fails before
    // anything is written.
    TestSupport::TempDir dir;
    const std::string path = dir.file("curves.kml");
    const Curves bad{{{1, 1}, {-5000, 1}}};  // second point has no position
    EXPECT_EQ(TestSupport::fileErrorOf([&] { IO::saveKmlCurves(path, "kml", bad, {"a"}, {}, {}, {}, "t", fake); }),
              File::error::MissingMetadata);
    EXPECT_FALSE(fs::exists(path));

    // With an older file present, a failed conversion must leave its contents unchanged and leave
    // no further file in the folder.
    TestSupport::writeFile(path, "old contents");
    EXPECT_EQ(TestSupport::fileErrorOf([&] { IO::saveKmlCurves(path, "kml", bad, {"a"}, {}, {}, {}, "t", fake); }),
              File::error::MissingMetadata);
    EXPECT_EQ(TestSupport::readFile(path), "old contents");
    EXPECT_EQ(TestSupport::fileNamesIn(dir.path()), std::vector<std::string>{"curves.kml"});
}

TEST(KmlWriter, UnwritableFileIsReportedAndLeavesNothing)
{
    // A missing parent folder and a path that is itself a folder both report CannotOpen. The
    // folder check shows that no stray file is left behind.
    TestSupport::TempDir dir;
    const Curves curves{{{1, 1}}};
    // A missing folder, and a path that is an existing folder.
    EXPECT_EQ(TestSupport::fileErrorOf([&] { IO::saveKmlCurves(dir.file("missing/c.kml"), "kml", curves, {"a"}, {}, {}, {}, "t", fake); }),
              File::error::CannotOpen);
    fs::create_directory(dir.file("taken.kml"));
    EXPECT_EQ(TestSupport::fileErrorOf([&] { IO::saveKmlCurves(dir.file("taken.kml"), "kml", curves, {"a"}, {}, {}, {}, "t", fake); }),
              File::error::CannotOpen);
    EXPECT_EQ(TestSupport::fileNamesIn(dir.path()), std::vector<std::string>{"taken.kml"});
}

TEST(KmlWriter, SaveReplacesAnExistingFileWhole)
{
    TestSupport::TempDir dir;
    const std::string path = dir.file("c.kml");
    // The old file is longer than the new document, so a write that kept the old length would
    // leave trailing x's and the comparison of the whole file would fail.
    TestSupport::writeFile(path, std::string(10000, 'x'));
    IO::saveKmlCurves(path, "kml", {{{1, 1}}}, {"a"}, {}, {}, {}, "t", fake);
    EXPECT_EQ(TestSupport::readFile(path), document({{{1, 1}}}, {"a"}, {}, {}, {}, "t"));
    EXPECT_EQ(TestSupport::fileNamesIn(dir.path()), std::vector<std::string>{"c.kml"});
}

// ------------------------------------------------------------------ reader

TEST(KmlReader, OwnFileRoundTrips)
{
    // Fractional pixels survive the round trip. Twelve decimals of a degree are 1e-9 pixel at 1000
    // pixels a degree, well within the 1e-7 tolerance.
    const Curves curves{{{0, 0}, {500.25, 250.125}, {12.5, -3}, {0, 0}}, {{7, 8}, {9, 10}}};
    const std::vector<std::string> names{"first", "second"};
    const auto read = parse(document(curves, names, {"6510", "91E0"}, {"autoSeg", "adjust"}, {{1.0}, {}}));
    EXPECT_EQ(read.names, names);
    ASSERT_EQ(read.curves.size(), curves.size());
    for (std::size_t c = 0; c < curves.size(); ++c) {
        ASSERT_EQ(read.curves[c].size(), curves[c].size());
        for (std::size_t i = 0; i < curves[c].size(); ++i) {
            EXPECT_NEAR(read.curves[c][i].x, curves[c][i].x, 1e-7);
            EXPECT_NEAR(read.curves[c][i].y, curves[c][i].y, 1e-7);
        }
    }
}

// Expected points are given in degrees and the read curves go through lonLats, so each case reads
// like the file text. Fallback names continue the last name seen with a count (A, A_1, A_2), or
// use the file name and index when no name has been seen yet.
TEST(KmlReader, LayoutTable)
{
    using LonLats = std::vector<std::pair<double, double>>;
    struct Case {
        const char* label;
        std::string text;
        std::vector<LonLats> curves;
        std::vector<std::string> names;
    };
    const std::string head = "<kml><Document>";
    const Case cases[] = {
        {"one-line coordinates element",
         "<kml><Placemark><name>a</name><LineString><coordinates>14.1,50.1,0 14.2,50.2,0</coordinates>"
         "</LineString></Placemark></kml>",
         {{{14.1, 50.1}, {14.2, 50.2}}},
         {"a"}},
        {"one tuple on the tag line, more below",
         "<kml><Placemark><name>a</name>\n<coordinates>14.1,50.1\n14.2,50.2</coordinates>\n</Placemark></kml>",
         {{{14.1, 50.1}, {14.2, 50.2}}},
         {"a"}},
        {"blank-separated tuples on lines between the tags",
         "<kml><Placemark><name>a</name><coordinates>\n  14.1,50.1,0 14.2,50.2,0\n\t14.3,50.3,0   14.4,50.4,0\n"
         "</coordinates></Placemark></kml>",
         {{{14.1, 50.1}, {14.2, 50.2}, {14.3, 50.3}, {14.4, 50.4}}},
         {"a"}},
        {"two 2-D tuples on one line",
         "<kml><Placemark><name>a</name><coordinates>\n14.1,50.1 14.2,50.2\n</coordinates></Placemark></kml>",
         {{{14.1, 50.1}, {14.2, 50.2}}},
         {"a"}},
        {"blanks next to the commas stay inside the tuple",
         "<kml><Placemark><name>a</name><coordinates>14.1, 50.1 ,0\n14.2 ,50.2</coordinates></Placemark></kml>",
         {{{14.1, 50.1}, {14.2, 50.2}}},
         {"a"}},
        {"names only on the first of three placemarks",
         "<kml><Placemark><name>A</name><coordinates>14,50</coordinates></Placemark>"
         "<Placemark><coordinates>14,50</coordinates></Placemark>"
         "<Placemark><coordinates>14,50</coordinates></Placemark></kml>",
         {{{14, 50}}, {{14, 50}}, {{14, 50}}},
         {"A", "A_1", "A_2"}},
        {"blanks inside a name are kept, the ends trimmed",
         "<kml><Placemark>\n\t<name>  Wet  meadow 1 </name>\n<coordinates>14,50</coordinates></Placemark></kml>",
         {{{14, 50}}},
         {"Wet  meadow 1"}},
        {"CRLF line ends",
         "<kml>\r\n<Placemark>\r\n<name>crlf</name>\r\n<coordinates>\r\n14.1,50.1,0\r\n14.2,50.2,0\r\n"
         "</coordinates>\r\n</Placemark>\r\n</kml>\r\n",
         {{{14.1, 50.1}, {14.2, 50.2}}},
         {"crlf"}},
        {"a latitude of 95 is left out",
         "<kml><Placemark><name>a</name><coordinates>14.1,50.1 14.2,95 14.3,50.3</coordinates></Placemark></kml>",
         {{{14.1, 50.1}, {14.3, 50.3}}},
         {"a"}},
        {"no coordinates element", "<kml><Placemark><name>a</name><Point></Point></Placemark></kml>", {}, {}},
        {"Folder and Document names do not shift the curve names",
         head + "<name>doc</name><Folder><name>folder</name><Placemark><name>p1</name><coordinates>14,50"
                "</coordinates></Placemark><Placemark><name>p2</name><coordinates>14,50</coordinates>"
                "</Placemark></Folder></Document></kml>",
         {{{14, 50}}, {{14, 50}}},
         {"p1", "p2"}},
        {"a name after the geometry still names its placemark",
         "<kml><Placemark><coordinates>14,50</coordinates><name>late</name></Placemark></kml>",
         {{{14, 50}}},
         {"late"}},
        {"no name anywhere: the file's name and the index",
         "<kml><Placemark><coordinates>14,50</coordinates></Placemark>"
         "<Placemark><coordinates>14,50</coordinates></Placemark></kml>",
         {{{14, 50}}, {{14, 50}}},
         {"file_0", "file_1"}},
        {"an unnamed placemark between named ones",
         "<kml><Placemark><name>A</name><coordinates>14,50</coordinates></Placemark>"
         "<Placemark><coordinates>14,50</coordinates></Placemark>"
         "<Placemark><name>C</name><coordinates>14,50</coordinates></Placemark></kml>",
         {{{14, 50}}, {{14, 50}}, {{14, 50}}},
         {"A", "A_1", "C"}},
        {"a polygon with a hole gives two curves",
         "<kml><Placemark><name>P</name><Polygon><outerBoundaryIs><LinearRing><coordinates>14,50 14.1,50"
         "</coordinates></LinearRing></outerBoundaryIs><innerBoundaryIs><LinearRing><coordinates>14.05,50"
         "</coordinates></LinearRing></innerBoundaryIs></Polygon></Placemark></kml>",
         {{{14, 50}, {14.1, 50}}, {{14.05, 50}}},
         {"P", "P_1"}},
        {"namespace prefixes, comments, CDATA and entities",
         "<?xml version=\"1.0\"?><kml:kml xmlns:kml=\"http://www.opengis.net/kml/2.2\"><!-- <name>no</name> -->"
         "<kml:Placemark><kml:name><![CDATA[R&D <1>]]> &amp; &#233;</kml:name><kml:coordinates>14,50"
         "</kml:coordinates></kml:Placemark></kml:kml>",
         {{{14, 50}}},
         {"R&D <1> & \xc3\xa9"}},
        {"a tuple of four fields is no point",
         "<kml><Placemark><name>a</name><coordinates>14,50,0,9 14.1,50.1</coordinates></Placemark></kml>",
         {{{14.1, 50.1}}},
         {"a"}},
        {"an empty coordinates element gives an empty curve",
         "<kml><Placemark><name>a</name><coordinates>\n\n</coordinates></Placemark>"
         "<Placemark><name>b</name><coordinates/></Placemark></kml>",
         {{}, {}},
         {"a", "b"}},
    };
    // An ASSERT inside the loop ends the whole test at the first case whose curve count differs;
    // SCOPED_TRACE names that case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto read = parse(c.text);
        EXPECT_EQ(read.names, c.names);
        ASSERT_EQ(read.curves.size(), c.curves.size());
        for (std::size_t i = 0; i < c.curves.size(); ++i) {
            const auto got = lonLats(read.curves[i]);
            ASSERT_EQ(got.size(), c.curves[i].size()) << "curve " << i;
            for (std::size_t j = 0; j < got.size(); ++j) {
                EXPECT_NEAR(got[j].first, c.curves[i][j].first, 1e-9);
                EXPECT_NEAR(got[j].second, c.curves[i][j].second, 1e-9);
            }
        }
    }
}

TEST(KmlReader, MalformedCoordinatesAreReportedAsCorrupted)
{
    // Each of these texts is refused as FileCorrupted: a single field, a non-number, an empty
    // field, nan, and files cut off inside coordinates or a name. A tuple of four fields, by
    // contrast, is only dropped.
    const char* cases[] = {
        "<kml><Placemark><coordinates>14.1</coordinates></Placemark></kml>",
        "<kml><Placemark><coordinates>14.1,abc</coordinates></Placemark></kml>",
        "<kml><Placemark><coordinates>14.1,,50</coordinates></Placemark></kml>",
        "<kml><Placemark><coordinates>nan,50</coordinates></Placemark></kml>",
        "<kml><Placemark><coordinates>14,50 14.1,50.1",  // truncated file
        "<kml><Placemark><name>cut",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TestSupport::fileErrorOf([&] { parse(text); }), File::error::FileCorrupted);
    }
}

// The extension must be exactly kml in any letter case; a trailing blank or an extra letter is
// refused. Loading and saving apply the same rule.
TEST(KmlReader, ExtensionIsKmlInAnyCase)
{
    TestSupport::TempDir dir;
    const std::string path = dir.file("c.kml");
    TestSupport::writeFile(path, document({{{1, 2}}}, {"a"}));
    const struct {
        const char* extension;
        bool accepted;
    } cases[] = {{"kml", true}, {"KML", true}, {"Kml", true}, {"kmz", false}, {"xml", false},
                 {"", false},    {"kml ", false}, {"kmll", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(IO::isKmlExtension(c.extension), c.accepted);
        Curves curves;
        std::vector<std::string> names;
        const auto loaded = TestSupport::fileErrorOf([&] { IO::loadKmlCurves(path, c.extension, fake, curves, names); });
        EXPECT_EQ(loaded, c.accepted ? File::error::NoError : File::error::UnsupportedFormat);
        const std::string target = dir.file(std::string("out.") + c.extension);
        const auto saved = TestSupport::fileErrorOf([&] { IO::saveKmlCurves(target, c.extension, {{{1, 2}}}, {"a"}, {}, {}, {}, "t", fake); });
        EXPECT_EQ(saved, c.accepted ? File::error::NoError : File::error::UnsupportedFormat);
        // A refused save creates no file at all.
        EXPECT_EQ(fs::exists(target), c.accepted);
        // A refused extension is refused before the file is looked at.
        EXPECT_EQ(TestSupport::fileErrorOf([&] { IO::loadKmlCurves(dir.file("missing.kml"), c.extension, fake, curves, names); }),
                  c.accepted ? File::error::CannotOpen : File::error::UnsupportedFormat);
    }
}

// A successful load appends after the existing curves and names. A corrupt file or a path that is
// a folder must leave both vectors as they were.
TEST(KmlReader, LoadAppendsOnlyAfterAWholeFileWasRead)
{
    TestSupport::TempDir dir;
    Curves curves{{{5, 5}}};
    std::vector<std::string> names{"kept"};

    TestSupport::writeFile(dir.file("good.kml"), document({{{1, 2}, {3, 4}}}, {"new"}));
    IO::loadKmlCurves(dir.file("good.kml"), "kml", fake, curves, names);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "new"}));
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[1].size(), 2u);

    TestSupport::writeFile(dir.file("bad.kml"), document({{{1, 2}}}, {"x"}) + "<Placemark><coordinates>1");
    EXPECT_EQ(TestSupport::fileErrorOf([&] { IO::loadKmlCurves(dir.file("bad.kml"), "kml", fake, curves, names); }),
              File::error::FileCorrupted);
    // The folder itself is passed as the path, which gives CannotOpen.
    EXPECT_EQ(TestSupport::fileErrorOf([&] { IO::loadKmlCurves(dir.path().string(), "kml", fake, curves, names); }),
              File::error::CannotOpen);
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(curves.size(), 2u);
}

// The fallback name is the file's stem plus an index, so area_6510.kml gives area_6510_0.
TEST(KmlReader, FallbackNamesUseTheFileName)
{
    TestSupport::TempDir dir;
    TestSupport::writeFile(dir.file("area_6510.kml"), "<kml><Placemark><coordinates>14,50</coordinates></Placemark></kml>");
    Curves curves;
    std::vector<std::string> names;
    IO::loadKmlCurves(dir.file("area_6510.kml"), "kml", fake, curves, names);
    EXPECT_EQ(names, std::vector<std::string>{"area_6510_0"});
}

// A curve file may hold maxKmlCurves curves: that many are read; one more
// is refused before any is built, the count in the log. Only coordinates
// elements count, not what a comment holds.
TEST(KmlReader, CurvesUpToTheCeilingAreRead)
{
    // Each ring has two points. The commented-out coordinates element must not count, so three
    // rings count as 3 and not 4.
    auto rings = [](std::size_t count) {
        std::string text = "<kml><!-- <coordinates>0,0</coordinates> -->";
        for (std::size_t i = 0; i < count; ++i)
            text += "<Placemark><coordinates>14,50 14.001,50</coordinates></Placemark>";
        return text + "</kml>";
    };
    EXPECT_EQ(IO::kmlCurveCount(rings(3)), 3u);
    // Exactly maxKmlCurves curves are read; one more is refused as FileCorrupted.
    EXPECT_EQ(parse(rings(IO::maxKmlCurves)).curves.size(), IO::maxKmlCurves);
    EXPECT_EQ(TestSupport::fileErrorOf([&] { parse(rings(IO::maxKmlCurves + 1)); }), File::error::FileCorrupted);

    TestSupport::TempDir dir;
    TestSupport::writeFile(dir.file("many.kml"), rings(IO::maxKmlCurves + 1));
    Curves curves;
    std::vector<std::string> names;
    File::error error = File::error::NoError;
    // The file-based load is run to capture the log, which must name the refused count.
    const std::string log = TestSupport::capturedStdout([&] {
        error = TestSupport::fileErrorOf([&] { IO::loadKmlCurves(dir.file("many.kml"), "kml", fake, curves, names); });
    });
    EXPECT_EQ(error, File::error::FileCorrupted);
    EXPECT_NE(log.find(std::to_string(IO::maxKmlCurves + 1) + " curves"), std::string::npos) << log;
    // The refusal comes before any curve is built, so nothing is appended.
    EXPECT_TRUE(curves.empty());
}

// A curve file may hold maxKmlPoints points and maxKmlNameBytes bytes of
// names (each as the writer writes it, '&' as "&amp;"; the names of further
// curves of a placemark, which the file does not hold, included). A file at
// every ceiling is read whole; one a point or a name byte over is refused
// before any point is converted, what it holds in the log.
TEST(KmlCeilings, FilesAtTheCeilingsAreReadAndOneOverIsRefused)
{
    // The every-ceiling case expects exactly maxKmlPoints points, which holds only when
    // maxKmlPoints is a multiple of maxKmlCurves.
    const std::size_t perCurve = IO::maxKmlPoints / IO::maxKmlCurves;
    const std::vector<std::size_t> full(IO::maxKmlCurves, perCurve);
    std::vector<std::size_t> onePointMore = full;
    // A single extra point in the last curve is enough to push the total one over the ceiling.
    ++onePointMore.back();

    // A 4000-byte name over 1000 rings of one placemark, then one more
    // placemark whose name takes the rest of the ceiling (or a byte more).
    const std::string shared(4000, 's');
    // Each further ring of the placemark is charged the shared name plus "_" and its index. For
    // 1000 rings this is 4,000,000 + 9*2 + 90*3 + 900*4 = 4,003,888 bytes.
    std::size_t sharedBytes = 0;
    for (std::size_t i = 0; i < 1000; ++i)
        sharedBytes += shared.size() + (i == 0 ? 0 : 1 + std::to_string(i).size());
    // The second placemark's name of 'r's, which escape to themselves, fills exactly what is left
    // of the name ceiling, plus extraBytes.
    auto repeatedName = [&](std::size_t extraBytes) {
        std::string text = "<kml><Placemark><name>" + shared + "</name>";
        for (int i = 0; i < 1000; ++i)
            text += "<LinearRing><coordinates>14.1,50.1</coordinates></LinearRing>";
        text += "</Placemark><Placemark><name>"
            + std::string(IO::maxKmlNameBytes - sharedBytes + extraBytes, 'r')
            + "</name><coordinates>14.1,50.1</coordinates></Placemark></kml>";
        return text;
    };

    // Takes kmlUnnamedCurveNameBytes off the last name, drops the closing "</kml>" (6 bytes) and
    // appends a placemark with an empty name. The empty name is then charged exactly what was
    // taken, so the totals match repeatedName's.
    auto emptyNamed = [&](std::size_t extraBytes) {
        std::string text = repeatedName(extraBytes);
        const std::size_t last = text.rfind("<name>") + 6;
        text.erase(last, IO::kmlUnnamedCurveNameBytes);
        return text.substr(0, text.size() - 6) + "<Placemark><name></name><coordinates>14.1,50.1</coordinates>"
            "</Placemark></kml>";
    };

    struct Case {
        const char* label;
        std::string text;
        std::string refusal;  // in the log; empty: the file is read
    };
    // Names whose escaped sizes add up to exactly maxKmlNameBytes over maxKmlCurves curves.
    const auto names = namesOfEscapedSize(IO::maxKmlCurves, IO::maxKmlNameBytes);
    const Case cases[] = {
        {"every ceiling", placemarkDocument(full, escaped(names)), ""},
        {"one point more", placemarkDocument(onePointMore, escaped(names)),
         std::to_string(IO::maxKmlPoints + 1) + " points, a curve file may hold at most "
             + std::to_string(IO::maxKmlPoints)},
        {"one name byte more", placemarkDocument(full, escaped(namesOfEscapedSize(IO::maxKmlCurves,
                                                                                   IO::maxKmlNameBytes + 1))),
         std::to_string(IO::maxKmlNameBytes + 1) + " bytes of curve names, a curve file may hold at most "
             + std::to_string(IO::maxKmlNameBytes)},
        {"repeated names at the ceiling", repeatedName(0), ""},
        {"repeated names a byte over", repeatedName(1),
         std::to_string(IO::maxKmlNameBytes + 1) + " bytes of curve names"},
        // A curve of an empty name is named by the loader, and must still
        // save: it counts as the most such a name takes.
        {"an empty name at the ceiling", emptyNamed(0), ""},
        {"an empty name a byte over", emptyNamed(1),
         std::to_string(IO::maxKmlNameBytes + 1) + " bytes of curve names"},
    };
    TestSupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Loaded loaded = loadText(dir, c.text);
        // A refused file must report FileCorrupted, log what it holds, and add neither curves nor
        // names.
        if (!c.refusal.empty()) {
            EXPECT_EQ(loaded.error, File::error::FileCorrupted);
            EXPECT_NE(loaded.log.find("refused: it holds " + c.refusal), std::string::npos) << loaded.log;
            EXPECT_TRUE(loaded.curves.empty());
            EXPECT_TRUE(loaded.names.empty());
            continue;
        }
        EXPECT_EQ(loaded.error, File::error::NoError);
        // A file within the ceilings logs nothing at all.
        EXPECT_EQ(loaded.log, "");
        if (c.label == std::string("every ceiling")) {
            // Names come back unescaped, exactly as namesOfEscapedSize made them.
            EXPECT_EQ(loaded.names, names);
            EXPECT_EQ(loaded.curves.size(), IO::maxKmlCurves);
            EXPECT_EQ(pointsOf(loaded.curves), IO::maxKmlPoints);
        } else {
            // 1000 rings plus the second placemark's curve (and the empty-named one) give at least
            // 1001 curves. The 1000th ring carries the shared name with index 999.
            ASSERT_GE(loaded.names.size(), 1001u);
            EXPECT_EQ(loaded.names[999], shared + "_999");
        }
    }
}

// Ten thousand rings of 180 points: a 37 MB file within the size and curve
// ceilings, which the writer would have written back as some 75 MB, more
// than the reader reads. Its 1.8 million points are refused.
TEST(KmlCeilings, TenThousandRingsOf180PointsAreRefused)
{
    TestSupport::TempDir dir;
    const std::string text = placemarkDocument(std::vector<std::size_t>(10000, 180), {});
    // Proves the file is under the size ceiling, so only the points ceiling can refuse it.
    ASSERT_LT(text.size(), IO::maxKmlFileBytes);
    // 10000 rings times 180 points gives 1,800,000.
    EXPECT_EQ(IO::kmlPointCount(text), 1800000u);
    const Loaded loaded = loadText(dir, text);
    EXPECT_EQ(loaded.error, File::error::FileCorrupted);
    EXPECT_NE(loaded.log.find("it holds 1800000 points"), std::string::npos) << loaded.log;
    EXPECT_TRUE(loaded.curves.empty());
}

// Every point at 179.5 W, 89.5 S and a hair beyond: the longest coordinate
// texts the writer can write.
class FarCornerConverter : public IO::KmlConverter {
public:
    // Puts every point just beyond 179.5 W, 89.5 S, at 1e9 pixels a degree. Pixel (0.5, 0.25)
    // gives -179.5000000005 and -89.50000000025, written as -179.500000000500 and
    // -89.500000000250.
    bool pixelToLonLat(double x, double y, double& lon, double& lat) const override
    {
        lon = -179.5 - x * 1e-9;
        lat = -89.5 - y * 1e-9;
        return true;
    }
    // Exact inverse of pixelToLonLat, so that the reader can map the written degrees back to
    // pixels.
    bool lonLatToPixel(double lon, double lat, double& x, double& y) const override
    {
        x = (-179.5 - lon) * 1e9;
        y = (-89.5 - lat) * 1e9;
        return true;
    }
};

// The largest document the writer can make of a set within the ceilings:
// maxKmlCurves curves, maxKmlPoints points at the longest coordinate texts,
// maxKmlNameBytes of names, the longest locTile a data set name gives (255
// bytes that each escape to 6). It is written and read back whole.
TEST(KmlCeilings, TheLargestSetWithinTheCeilingsIsWrittenAndReadBack)
{
    // Each curve holds the same number of points, with fractional offsets so that every coordinate
    // text is long.
    const std::size_t perCurve = IO::maxKmlPoints / IO::maxKmlCurves;
    Curves curves(IO::maxKmlCurves);
    for (auto& curve : curves) {
        for (std::size_t k = 0; k < perCurve; ++k)
            curve.push_back({static_cast<double>(k) + 0.5, static_cast<double>(k) + 0.25});
    }
    const auto names = namesOfEscapedSize(IO::maxKmlCurves, IO::maxKmlNameBytes);
    // Each '"' escapes to "&quot;", 6 bytes, so 255 of them give 1530, which is asserted to equal
    // maxKmlLocTileBytes.
    const std::string locTile(255, '"');
    ASSERT_EQ(IO::kmlEscapedSize(locTile), IO::maxKmlLocTileBytes);
    // Codes, types and parameters are left empty; with them empty, the set sits at the curve,
    // point and name ceilings without passing over any.
    EXPECT_EQ(IO::kmlSaveCheck(curves, names, {}, {}, {}).ceiling, IO::KmlCeilingCheck::Ceiling::None);

    TestSupport::TempDir dir;
    const FarCornerConverter converter;
    const std::string path = dir.file("largest.kml");
    ASSERT_EQ(TestSupport::fileErrorOf(
                  [&] { IO::saveKmlCurves(path, "kml", curves, names, {}, {}, {}, locTile, converter); }),
              File::error::NoError);
    const std::string text = TestSupport::readFile(path);
    // The largest document within the ceilings must itself fit the file ceiling, or the reader
    // would refuse what the writer wrote.
    EXPECT_LE(text.size(), IO::maxKmlFileBytes);
    EXPECT_NE(text.find("\t-179.500000000500,-89.500000000250,0\n"), std::string::npos);

    const Loaded loaded = loadText(dir, text, converter);
    ASSERT_EQ(loaded.error, File::error::NoError) << loaded.log;
    EXPECT_EQ(loaded.names, names);
    ASSERT_EQ(loaded.curves.size(), curves.size());
    // Checks every 997th curve. Twelve decimals are 1e-12 degree, which at 1e9 pixels a degree is
    // 1e-3 pixel, the tolerance used here.
    for (std::size_t c = 0; c < curves.size(); c += 997) {
        ASSERT_EQ(loaded.curves[c].size(), perCurve);
        EXPECT_NEAR(loaded.curves[c].back().x, curves[c].back().x, 1e-3);
    }
}

// What the reader would refuse the writer does not write: the check names
// the ceiling, the save writes nothing, an old file stays as it was. Sets
// at each ceiling pass. The name of '&'s is within the ceiling as held
// but five times over it as written.
TEST(KmlCeilings, TheWriterRefusesWhatTheReaderWouldRefuse)
{
    using Ceiling = IO::KmlCeilingCheck::Ceiling;
    struct Case {
        const char* label;
        Curves curves;
        std::vector<std::string> names;
        std::vector<std::string> codes;
        Ceiling ceiling;
        std::uintmax_t amount;
    };
    const Curves oneEach(IO::maxKmlCurves, {{1, 1}});
    Curves oneMore = oneEach;
    oneMore.push_back({{1, 1}});
    const std::vector<Point2D> full(IO::maxKmlPoints, {1, 1});
    std::vector<Point2D> onePointMore = full;
    onePointMore.push_back({1, 1});
    // Each '&' escapes to "&amp;", 5 bytes. a ampersands plus maxKmlNameBytes - 5a x's fill the
    // ceiling exactly, while a + 1 ampersands reach 5(a + 1) bytes, though as held they are far
    // shorter.
    const std::size_t ampersands = IO::maxKmlNameBytes / 5;
    // An unnamed curve is charged kmlUnnamedCurveNameBytes, so the other name can take only the
    // rest. The file-size case checks only that the amount exceeds maxKmlFileBytes.
    const Case cases[] = {
        {"curves at the ceiling", oneEach, {}, {}, Ceiling::None, 0},
        {"a curve more", oneMore, {}, {}, Ceiling::Curves, IO::maxKmlCurves + 1},
        {"points at the ceiling", {full}, {}, {}, Ceiling::None, 0},
        {"an empty curve beside them", {full, {}}, {}, {}, Ceiling::None, 0},
        {"a point more in another curve", {full, {{1, 1}}}, {}, {}, Ceiling::Points, IO::maxKmlPoints + 1},
        {"a point more in one curve", {onePointMore}, {}, {}, Ceiling::Points, IO::maxKmlPoints + 1},
        {"names at the ceiling", {{{1, 1}}}, {std::string(ampersands, '&') + std::string(IO::maxKmlNameBytes - 5 * ampersands, 'x')}, {}, Ceiling::None, 0},
        {"escaped names over it", {{{1, 1}}}, {std::string(ampersands + 1, '&')}, {}, Ceiling::NameBytes,
         5 * (ampersands + 1)},
        // An unnamed curve is read back as one named by its loader.
        {"names at the ceiling beside an unnamed curve", {{{1, 1}}, {{1, 1}}},
         {std::string(IO::maxKmlNameBytes - IO::kmlUnnamedCurveNameBytes, 'x'), ""}, {}, Ceiling::None, 0},
        {"names a byte over beside an unnamed curve", {{{1, 1}}, {{1, 1}}},
         {std::string(IO::maxKmlNameBytes - IO::kmlUnnamedCurveNameBytes + 1, 'x'), ""}, {}, Ceiling::NameBytes,
         IO::maxKmlNameBytes + 1},
        {"a code that makes the document too large", {{{1, 1}}}, {"a"},
         {std::string(IO::maxKmlFileBytes, 'c')}, Ceiling::FileBytes, 0},
    };
    TestSupport::TempDir dir;
    // Read-backs go to a separate folder, so the curves.kml that loadText writes never appears
    // beside old.kml.
    TestSupport::TempDir readBack;
    const std::string path = dir.file("old.kml");
    const std::string old = document({{{1, 1}}}, {"old"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Rewritten for every case, so each refusal can be checked against the same old contents.
        TestSupport::writeFile(path, old);
        const IO::KmlCeilingCheck check = IO::kmlSaveCheck(c.curves, c.names, c.codes, {}, {});
        EXPECT_EQ(check.ceiling, c.ceiling);
        if (c.ceiling == Ceiling::FileBytes) {
            EXPECT_GT(check.amount, IO::maxKmlFileBytes);
        } else if (c.ceiling != Ceiling::None) {
            EXPECT_EQ(check.amount, c.amount);
        }
        const File::error error = TestSupport::fileErrorOf(
            [&] { IO::saveKmlCurves(path, "kml", c.curves, c.names, c.codes, {}, {}, "T33UXP", fake); });
        // Whether the save succeeds or is refused, the folder holds only old.kml.
        EXPECT_EQ(TestSupport::fileNamesIn(dir.path()), std::vector<std::string>{"old.kml"});
        if (c.ceiling != Ceiling::None) {
            // A refusal by the check is reported as CannotOpen and leaves the old file byte for
            // byte.
            EXPECT_EQ(error, File::error::CannotOpen);
            EXPECT_TRUE(TestSupport::readFile(path) == old) << "the old file was replaced";
            continue;
        }
        ASSERT_EQ(error, File::error::NoError);
        const Loaded loaded = loadText(readBack, TestSupport::readFile(path));
        EXPECT_EQ(loaded.error, File::error::NoError) << loaded.log;
        EXPECT_EQ(loaded.curves.size(), c.curves.size());
        EXPECT_EQ(pointsOf(loaded.curves), pointsOf(c.curves));
    }
}

// A locTile longer than any data set name gives can still carry a set that
// passes the check past the file ceiling: the writer refuses the document
// before anything is written.
TEST(KmlCeilings, ADocumentOverTheFileCeilingIsNeverWritten)
{
    TestSupport::TempDir dir;
    const std::string path = dir.file("old.kml");
    TestSupport::writeFile(path, "old contents");
    // kmlSaveCheck is not given the locTile, so it passes. The writer writes the locTile once for
    // each placemark, so maxKmlCurves copies of maxKmlFileBytes / maxKmlCurves bytes alone already
    // fill the ceiling.
    const Curves curves(IO::maxKmlCurves, {{1, 1}});
    const std::string locTile(IO::maxKmlFileBytes / IO::maxKmlCurves, 't');
    ASSERT_EQ(IO::kmlSaveCheck(curves, {}, {}, {}, {}).ceiling, IO::KmlCeilingCheck::Ceiling::None);
    // The document is refused as CannotOpen, and the old file remains the only file with its old
    // contents.
    EXPECT_EQ(TestSupport::fileErrorOf(
                  [&] { IO::saveKmlCurves(path, "kml", curves, {}, {}, {}, {}, locTile, fake); }),
              File::error::CannotOpen);
    EXPECT_TRUE(TestSupport::readFile(path) == "old contents") << "the old file was replaced";
    EXPECT_EQ(TestSupport::fileNamesIn(dir.path()), std::vector<std::string>{"old.kml"});
}

// A curve file may have maxKmlFileBytes bytes: one of that size is read, a
// larger one is refused by its size, unread (the sparse files store almost
// none of theirs). A path that is no regular file is not opened.
TEST(KmlReader, FilesBeyondTheSizeCeilingOrNoFilesAreNotRead)
{
    TestSupport::TempDir dir;
    // Files of exactly the ceiling and of one byte more. The larger one must be refused by its
    // size without being read.
    HostileInputs::writeSparseFile(dir.path() / "at.kml", "<kml></kml>", IO::maxKmlFileBytes);
    HostileInputs::writeSparseFile(dir.path() / "over.kml", "<kml></kml>", IO::maxKmlFileBytes + 1);
    // A named pipe and a link to a device are no regular files and must not be opened.
    HostileInputs::makeNonRegular(HostileInputs::NonRegular::NamedPipe, dir.path() / "pipe.kml");
    HostileInputs::makeNonRegular(HostileInputs::NonRegular::LinkToDevZero, dir.path() / "zero.kml");
    // Frees a reader that opened the pipe after all (a failure, not a hang).
    const HostileInputs::PipeReleaser releaser(dir.path() / "pipe.kml", 5.0);
    Curves curves;
    std::vector<std::string> names;
    auto load = [&](const std::string& name) {
        return TestSupport::fileErrorOf([&] { IO::loadKmlCurves(dir.file(name), "kml", fake, curves, names); });
    };
    // Loaded before the memory and time measurement starts, so its cost is not counted.
    EXPECT_EQ(load("at.kml"), File::error::NoError);
    const TestSupport::PeakMemory memory;
    std::string log;
    const auto start = std::chrono::steady_clock::now();
    // The refusal logs the file's byte count.
    log = TestSupport::capturedStdout([&] { EXPECT_EQ(load("over.kml"), File::error::FileCorrupted); });
    EXPECT_NE(log.find(std::to_string(IO::maxKmlFileBytes + 1) + " bytes"), std::string::npos) << log;
    EXPECT_EQ(load("pipe.kml"), File::error::CannotOpen);
    EXPECT_EQ(load("zero.kml"), File::error::CannotOpen);
    // The refused files and the non-regular paths must all be settled within 5 seconds and 16 MiB
    // of growth.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    EXPECT_LT(memory.peakGrowthKilobytes(), 16L * 1024);
    // The file at the ceiling gives no curves, and none of the refused paths add any.
    EXPECT_TRUE(curves.empty());
}

// ------------------------------------------------------------------ locale

TEST(KmlLocale, DecimalCommaLocaleChangesNothing)
{
    const Curves curves{{{0.5, 0.25}, {1234.5678, -98.765}}};
    // The expected text is made under the default locale, before the decimal-comma locale is set.
    const std::string expected = document(curves, {"a"});
    ScopedDecimalCommaLocale czech;
    // Without such a locale the test is skipped, not failed.
    if (!czech.active())
        GTEST_SKIP() << czech.reason();

    EXPECT_EQ(document(curves, {"a"}), expected);
    // Pixel (0.5, 0.25) is written as 14.0005, 49.99975, with a point and not a comma.
    EXPECT_NE(expected.find("14.000500000000,49.999750000000,0"), std::string::npos);
    // Parsing runs under the comma locale, so a locale-dependent number reader would misread the
    // decimals.
    const auto read = parse(expected);
    ASSERT_EQ(read.curves.size(), 1u);
    ASSERT_EQ(read.curves[0].size(), 2u);
    EXPECT_NEAR(read.curves[0][1].x, 1234.5678, 1e-7);
    EXPECT_NEAR(read.curves[0][1].y, -98.765, 1e-7);
}

// ------------------------------------------------------------------ foreign reader

TEST(KmlForeignReader, GdalReadsTheWrittenGeometry)
{
    TestSupport::TempDir dir;
    const std::string path = dir.file("curves.kml");
    const Curves curves{{{0, 0}, {500, 0}, {500, 250}, {0, 0}}, {{100, 100}, {200, 150}, {150, 300}, {100, 100}}};
    // Saves two closed rings with an '&' in the first name, to check that GDAL reads back both the
    // geometry and the unescaped names.
    IO::saveKmlCurves(path, "kml", curves, {"first & one", "second"}, {"6510", "91E0"}, {"autoSeg", "semiSeg"},
                      {{1.0}, {2.0}}, "T33UXP", fake);

    // The LIBKML driver reads a LinearRing placed straight in a Placemark;
    // GDAL's older expat-based "KML" driver skips such placemarks.
    GDALAllRegister();
    if (GetGDALDriverManager()->GetDriverByName("LIBKML") == nullptr)
        GTEST_SKIP() << "GDAL has no LIBKML driver";
    {
        // The null-terminated driver list restricts GDALDataset::Open to the LIBKML driver.
        const char* const allowed[] = {"LIBKML", nullptr};
        GDALDatasetUniquePtr dataset(
            GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, allowed, nullptr, nullptr));
        ASSERT_TRUE(dataset) << "the driver cannot open the file";
        std::vector<std::pair<std::string, std::vector<std::pair<double, double>>>> features;
        for (OGRLayer* layer : dataset->GetLayers()) {
            for (auto& feature : *layer) {
                const OGRGeometry* geometry = feature->GetGeometryRef();
                ASSERT_NE(geometry, nullptr);
                const OGRLineString* line = nullptr;
                // wkbFlatten drops the Z and M flags, so a ring read with heights still matches
                // the 2-D types.
                const auto type = wkbFlatten(geometry->getGeometryType());
                // A ring read as a polygon is compared through its exterior ring.
                if (type == wkbPolygon)
                    line = geometry->toPolygon()->getExteriorRing();
                else if (type == wkbLineString || type == wkbLinearRing)
                    line = geometry->toLineString();
                ASSERT_NE(line, nullptr) << OGRGeometryTypeToName(type);
                std::vector<std::pair<double, double>> points;
                for (int i = 0; i < line->getNumPoints(); ++i)
                    points.emplace_back(line->getX(i), line->getY(i));
                // A feature without a Name field is recorded with an empty name, which then fails
                // the name check rather than crashing.
                const int nameField = feature->GetFieldIndex("Name");
                features.emplace_back(nameField >= 0 ? feature->GetFieldAsString(nameField) : "", points);
            }
        }
        // Features are expected in the order they were saved, one for each curve.
        ASSERT_EQ(features.size(), 2u);
        for (std::size_t c = 0; c < curves.size(); ++c) {
            EXPECT_EQ(features[c].first, c == 0 ? "first & one" : "second");
            const auto expected = lonLats(curves[c]);
            ASSERT_EQ(features[c].second.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                // 1e-12 degree matches the writer's twelve decimals.
                EXPECT_NEAR(features[c].second[i].first, expected[i].first, 1e-12);
                EXPECT_NEAR(features[c].second[i].second, expected[i].second, 1e-12);
            }
        }
    }
}
