#pragma once

// KML curve files: curve sets stored in WGS84 longitude and latitude, so that a
// curve drawn on one data set can be loaded onto another data set of the same
// ground and opened in other mapping tools.
//
// The document layout and the reader are the same for every data set class;
// a class contributes only its conversion between working-grid pixels and
// longitude/latitude (a KmlConverter) and its "locTile" text. Its
// loadCurves/saveCurves overrides call loadKmlCurves/saveKmlCurves.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/Curve.h"

namespace IO {

class File;

// Conversion between a data set's working-grid pixels and WGS84 degrees.
// Sentinel-2 and GeoTIFF data sets convert through UTM; the Krovak orthophoto
// data sets through their coordinate transformations. A converter reports a
// point it cannot convert instead of inventing a position for it.
class KmlConverter {
public:
    virtual ~KmlConverter() = default;

    // Working-grid pixel to longitude and latitude. False when the point has
    // no position (no transformation, outside the projection's range).
    virtual bool pixelToLonLat(double x, double y, double& lon, double& lat) const = 0;

    // Longitude and latitude to a fractional working-grid pixel. False when
    // the point cannot be placed on the data set's grid.
    virtual bool lonLatToPixel(double lon, double lat, double& x, double& y) const = 0;
};

// Converter through a data set's own coordinate slots (pixelToLatLon and
// latLonToPixel). A slot that leaves its outputs untouched, gives a value
// that is not finite or throws counts as a failed conversion.
class FileKmlConverter : public KmlConverter {
public:
    explicit FileKmlConverter(File& file)
        : file_(file)
    {
    }

    bool pixelToLonLat(double x, double y, double& lon, double& lat) const override;
    bool lonLatToPixel(double lon, double lat, double& x, double& y) const override;

protected:
    File& file_;
};

// Curves read from a KML document: one point list per coordinates element in
// document order and exactly one name per list.
struct KmlCurves {
    std::vector<std::vector<Point2D>> curves;
    std::vector<std::string> names;
};

// "kml" in any letter case: the curve database lists "*.kml" without regard
// to case, so files named "AREA.KML" reach the loaders too.
bool isKmlExtension(std::string_view extension);

// The document text for the curves. Entry i of every list belongs to curve i;
// a list shorter than curves gives the defaults of a new curve (empty name,
// "unknown" code and type, no parameters). Throws File::error MissingMetadata
// when a point cannot be converted: a file with made-up positions is worse
// than none.
std::string kmlDocument(const std::vector<std::vector<Point2D>>& curves, const std::vector<std::string>& names,
                        const std::vector<std::string>& codes, const std::vector<std::string>& segmentationTypes,
                        const std::vector<std::vector<double>>& segmentationParams, std::string_view locTile,
                        const KmlConverter& converter);

// The reader's ceilings on a curve file, which the writer keeps as well, so
// that whatever the program saves it loads back.
//
// maxKmlCurves: each curve becomes a row of the curves explorer with a check
// box of its own, all made again at every rebuild of the tree: at this many,
// loading, showing and closing stay within seconds. Real curve files hold a
// few to a few hundred curves.
//
// maxKmlPoints: the points of all curves of a file together, counted before
// any is converted. It bounds the work of converting, holding and drawing a
// file's curves; real curve files hold some thousands.
//
// maxKmlNameBytes: the names of all curves of a file together, each measured
// as the writer writes it (markup characters escaped), the names a file
// gives its further curves ("name_1", "name_2" ...) included: those are not
// in the file, and a long name over many rings would make many times the
// file. An empty name counts as kmlUnnamedCurveNameBytes, the name a loader
// gives such a curve.
//
// maxKmlFileBytes: the reader takes the whole document into memory; a larger
// file is refused by its size before it is read.
//
// The writer's output for any set within the first three ceilings stays
// within the fourth. The document takes 34 bytes of frame; each curve a
// placemark of 432 bytes around its texts with the code "unknown", the type
// "unknown" and the "paramSegm" line every loaded curve gets (the types and
// parameter lines the program gives take no more), plus its locTile of at
// most maxKmlLocTileBytes (a data set's name is a file base name of at most
// 255 bytes, each escaped to at most 6); each point a line of at most 42
// bytes, "\t\t\t\t\t-179.999999999999,-89.999999999999,0\n" (for a
// longitude of at most 180 degrees either way); and the names at most
// maxKmlNameBytes:
//     34 + 10000 * (432 + 1530) + 500000 * 42 + 4194304
//   = 34 + 19620000 + 21000000 + 4194304 = 44814338 bytes < 67108864.
// KmlCurves.cpp asserts this from the writer's own texts.
inline constexpr std::size_t maxKmlCurves = 10000;
inline constexpr std::size_t maxKmlPoints = 500000;
inline constexpr std::size_t maxKmlNameBytes = std::size_t{4} << 20;
inline constexpr std::uintmax_t maxKmlFileBytes = std::uintmax_t{64} << 20;
inline constexpr std::size_t maxKmlLocTileBytes = 255 * 6;
// What a curve of an empty name counts towards maxKmlNameBytes, in the reader
// and in the writer's check alike: the loaders name such a curve themselves
// ("curve_" and a counter), and the set must still save within the ceiling.
inline constexpr std::size_t kmlUnnamedCurveNameBytes = 32;

// The bytes text takes as the writer writes it, markup characters escaped.
std::size_t kmlEscapedSize(std::string_view text);

// A ceiling the curves of a file would pass, and what they would take: the
// count of curves or points, the bytes of names, or the most bytes the
// document could have. Ceiling None: within every ceiling.
struct KmlCeilingCheck {
    enum class Ceiling { None, Curves, Points, NameBytes, FileBytes };
    Ceiling ceiling = Ceiling::None;
    std::uintmax_t amount = 0;
};

// The first ceiling (in the order above) a document of the curves would
// pass, found from the lists alone, before any point is converted. The
// document is taken at its largest: every point at the longest coordinate
// line and the locTile at maxKmlLocTileBytes. The lists are those of
// kmlDocument.
KmlCeilingCheck kmlSaveCheck(const std::vector<std::vector<Point2D>>& curves, const std::vector<std::string>& names,
                             const std::vector<std::string>& codes, const std::vector<std::string>& segmentationTypes,
                             const std::vector<std::vector<double>>& segmentationParams);

// The coordinates elements of a document (each is one curve), counted
// without reading them. Throws File::error FileCorrupted for markup that is
// never closed.
std::size_t kmlCurveCount(std::string_view text);

// The points of a document's coordinates elements (each tuple one point),
// counted without reading them. Throws File::error FileCorrupted for markup
// that is never closed.
std::size_t kmlPointCount(std::string_view text);

// Reads the curves of a document. fallbackName names curves that follow no
// named placemark (fallbackName "_" index). Throws File::error FileCorrupted
// for a coordinate tuple that is not longitude,latitude[,altitude] numbers,
// an element that is never closed, or a document over maxKmlCurves,
// maxKmlPoints or maxKmlNameBytes (checked in that order, before any point
// is converted or any name made). Points the converter cannot place are
// skipped.
KmlCurves parseKmlDocument(std::string_view text, const KmlConverter& converter, std::string_view fallbackName);

// The bodies of the loadCurves / saveCurves slots.
//
// loadKmlCurves: error UnsupportedFormat for another extension (file not
// touched), CannotOpen when the path is no regular file (or link to one) or
// cannot be read, FileCorrupted for a file of more than maxKmlFileBytes
// (refused unread) or over another ceiling (refused before any point is
// converted; what it holds goes to the log) and as above; appends to curves
// and names only when the whole file was read.
//
// saveKmlCurves: error UnsupportedFormat for another extension,
// MissingMetadata when a point cannot be converted (no file written),
// CannotOpen when the file cannot be written or would not load again:
// curves kmlSaveCheck finds over a ceiling are refused before any point is
// converted, and a document over maxKmlFileBytes all the same (a longer
// locTile or longitude) before it is written. The document goes to a
// temporary file that replaces fileName only once complete, so a failure
// leaves any previous file intact and no partial one.
void loadKmlCurves(const std::string& fileName, std::string_view extension, const KmlConverter& converter,
                   std::vector<std::vector<Point2D>>& curves, std::vector<std::string>& names);
void saveKmlCurves(const std::string& fileName, std::string_view extension,
                   const std::vector<std::vector<Point2D>>& curves, const std::vector<std::string>& names,
                   const std::vector<std::string>& codes, const std::vector<std::string>& segmentationTypes,
                   const std::vector<std::vector<double>>& segmentationParams, std::string_view locTile,
                   const KmlConverter& converter);

// The "locTile" text of the orthophoto and GeoTIFF data sets, which have no
// tile name of their own.
inline constexpr std::string_view kmlGenericLocTile = "123456789";

} // namespace IO
