// KML curve documents: the reader behind every data set's loadCurves.

#include <cmath>
#include <string>

#include "FuzzSupport.h"
#include "io/File.h"
#include "io/KmlCurves.h"

namespace {

// Places every point at its longitude and latitude, so the reader's own
// checks decide what reaches a curve.
class DegreesAsPixels : public IO::KmlConverter {
public:
    // Both conversions copy the coordinates unchanged and never fail, so no point is lost or moved
    // by the conversion and only the parser's own checks decide what reaches a curve.
    bool pixelToLonLat(double x, double y, double& lon, double& lat) const override
    {
        lon = x;
        lat = y;
        return true;
    }
    bool lonLatToPixel(double lon, double lat, double& x, double& y) const override
    {
        x = lon;
        y = lat;
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        // A document the reader refuses throws IO::File::error, which is caught below and ends the
        // run quietly; a document it accepts must pass every check that follows.
        const IO::KmlCurves read = IO::parseKmlDocument(FuzzSupport::text(data, size), DegreesAsPixels(), "fuzz");
        FuzzSupport::require(read.names.size() == read.curves.size(), "one name per curve");
        // Each name is counted at its escaped size, so the name ceiling is checked against the
        // bytes the names would take when written.
        std::size_t nameBytes = 0;
        for (const std::string& name : read.names)
            nameBytes += IO::kmlEscapedSize(name);
        FuzzSupport::require(nameBytes <= IO::maxKmlNameBytes, "names within their ceiling as written");
        std::size_t points = 0;
        for (const auto& curve : read.curves) {
            points += curve.size();
            for (const auto& point : curve)
                FuzzSupport::require(std::isfinite(point.x) && std::isfinite(point.y), "finite points");
        }
        FuzzSupport::require(read.curves.size() <= IO::maxKmlCurves && points <= IO::maxKmlPoints,
                             "curves and points within their ceilings");
        // Whatever the reader accepted must also pass the writer's check with no ceiling reported,
        // so a read curve file can always be saved again.
        FuzzSupport::require(IO::kmlSaveCheck(read.curves, read.names, {}, {}, {}).ceiling
                                 == IO::KmlCeilingCheck::Ceiling::None,
                             "what was read can be written back");
    } catch (const IO::File::error&) {
    }
    return 0;
}
