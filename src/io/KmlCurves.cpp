#include "io/KmlCurves.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <system_error>

#include "io/AtomicFile.h"
#include "io/File.h"
#include "io/NumberText.h"
#include "io/StringUtils.h"
#include "io/UserFiles.h"

namespace IO {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool validLonLat(double lon, double lat)
{
    return std::isfinite(lon) && std::isfinite(lat) && lat >= -90.0 && lat <= 90.0;
}

// ------------------------------------------------------------------ writing

// The writer's texts around what a document holds.
constexpr std::string_view kDocumentHead = "<kml>\n\t<Folder>\n";
constexpr std::string_view kDocumentTail = "\t</Folder>\n</kml>\n";
constexpr std::string_view kPlacemarkHead = "\t\t<Placemark>\n\t\t\t<name>";
constexpr std::string_view kPlacemarkData = "</name>\n\t\t\t<ExtendedData>\n";
constexpr std::string_view kPlacemarkGeometry = "\t\t\t</ExtendedData>\n"
                                                "\t\t\t<LinearRing>\n"
                                                "\t\t\t\t<tessellate>0</tessellate>\n"
                                                "\t\t\t\t<altitudeMode>clampToGround</altitudeMode>\n"
                                                "\t\t\t\t<coordinates>\n";
constexpr std::string_view kPlacemarkTail = "\t\t\t\t</coordinates>\n"
                                            "\t\t\t</LinearRing>\n"
                                            "\t\t</Placemark>\n";
constexpr std::string_view kSimpleDataHead = "\t\t\t\t<SimpleData name=\"";
constexpr std::string_view kSimpleDataValue = "\">";
constexpr std::string_view kSimpleDataTail = "</SimpleData>\n";
constexpr std::string_view kPointHead = "\t\t\t\t\t";
constexpr std::string_view kPointTail = ",0\n";
constexpr int kPointDecimals = 12;
// The longest longitude and latitude texts of kPointDecimals decimals: a
// sign, three or two digits.
constexpr std::string_view kLongestLonLat = "-179.999999999999,-89.999999999999";

// What a curve gets without an entry of its own in a list.
constexpr std::string_view kUnknown = "unknown";

// The parameter line of a curve. Only the kind of segmentation is recorded,
// as a fixed marker number; the parameter values themselves are not stored.
struct ParamLine {
    std::string_view key;
    std::string_view value;
};
constexpr ParamLine kNoParams{"paramSegm", kUnknown};
constexpr ParamLine kSemiSegParams{"paramSemiSegm", "123"};
constexpr ParamLine kAutoSegParams{"paramAutoSegm", "456"};

// No line for parameters of another type.
std::optional<ParamLine> paramLineOf(std::string_view type, const std::vector<double>& params)
{
    if (params.empty())
        return kNoParams;
    if (type == "semiSeg")
        return kSemiSegParams;
    if (type == "autoSeg")
        return kAutoSegParams;
    return std::nullopt;
}

constexpr std::size_t simpleDataBytes(std::string_view key, std::size_t valueBytes)
{
    return kSimpleDataHead.size() + key.size() + kSimpleDataValue.size() + valueBytes + kSimpleDataTail.size();
}

// A placemark without its name and points.
constexpr std::size_t placemarkBytes(std::size_t codeBytes, std::size_t locTileBytes, std::size_t typeBytes,
                                     const ParamLine* params)
{
    return kPlacemarkHead.size() + kPlacemarkData.size() + simpleDataBytes("code", codeBytes)
        + simpleDataBytes("locTile", locTileBytes) + simpleDataBytes("segmType", typeBytes)
        + (params ? simpleDataBytes(params->key, params->value.size()) : 0) + kPlacemarkGeometry.size()
        + kPlacemarkTail.size();
}

constexpr std::size_t kLongestPointBytes = kPointHead.size() + kLongestLonLat.size() + kPointTail.size();

// The worst case of the ceilings' comment in KmlCurves.h: the largest
// document of a set within the curve, point and name ceilings, its curves
// with the texts every loaded curve gets and the longest locTile, stays
// within the file ceiling. The types and parameter lines the program gives
// ("semiSeg", "autoSeg", "adjust") take no more.
constexpr std::size_t kLoadedPlacemarkBytes = placemarkBytes(kUnknown.size(), 0, kUnknown.size(), &kNoParams);
static_assert(kLongestPointBytes == 42 && kLoadedPlacemarkBytes == 432);
static_assert(placemarkBytes(kUnknown.size(), 0, 7, &kSemiSegParams) <= kLoadedPlacemarkBytes
              && placemarkBytes(kUnknown.size(), 0, 7, &kAutoSegParams) <= kLoadedPlacemarkBytes);
static_assert(kDocumentHead.size() + kDocumentTail.size()
                  + maxKmlCurves * (kLoadedPlacemarkBytes + maxKmlLocTileBytes) + maxKmlPoints * kLongestPointBytes
                  + maxKmlNameBytes
              <= maxKmlFileBytes);

// The entity the writer writes for a markup character, empty for any other.
std::string_view escapeOf(char c)
{
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    default: return {};
    }
}

void appendEscaped(std::string& out, std::string_view text)
{
    for (const char c : text) {
        const std::string_view entity = escapeOf(c);
        if (entity.empty())
            out += c;
        else
            out += entity;
    }
}

// The texts of curve i: a list shorter than the curves gives the defaults
// of a new curve (empty name, "unknown" code and type, no parameters).
struct CurveTexts {
    std::string_view name;
    std::string_view code;
    std::string_view type;
    const std::vector<double>& params;
};

CurveTexts curveTexts(std::size_t i, const std::vector<std::string>& names, const std::vector<std::string>& codes,
                      const std::vector<std::string>& segmentationTypes,
                      const std::vector<std::vector<double>>& segmentationParams)
{
    static const std::vector<double> noParams;
    return {i < names.size() ? std::string_view(names[i]) : std::string_view(),
            i < codes.size() ? std::string_view(codes[i]) : kUnknown,
            i < segmentationTypes.size() ? std::string_view(segmentationTypes[i]) : kUnknown,
            i < segmentationParams.size() ? segmentationParams[i] : noParams};
}

void appendSimpleData(std::string& out, std::string_view key, std::string_view value)
{
    out += kSimpleDataHead;
    out += key;
    out += kSimpleDataValue;
    appendEscaped(out, value);
    out += kSimpleDataTail;
}

// ------------------------------------------------------------------ reading

void appendUtf8(std::string& out, unsigned long code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// How far after its '&' the ';' of a reference may lie ("&#x10FFFF;" needs
// 9; longer texts are not references of ours).
constexpr std::size_t kReferenceReach = 10;

// Replaces the predefined entities and character references; anything else
// that starts with '&' is kept as it stands. One pass: the ';' of a
// reference is looked for only as far as a reference reaches, so a text of
// many '&' without one costs no more than any other text.
std::string unescaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        std::size_t semicolon = std::string_view::npos;
        if (c == '&') {
            const std::size_t found = text.substr(i + 1, kReferenceReach).find(';');
            if (found != std::string_view::npos)
                semicolon = i + 1 + found;
        }
        if (semicolon == std::string_view::npos) {
            out += c;
            ++i;
            continue;
        }
        const std::string_view entity = text.substr(i + 1, semicolon - i - 1);
        bool known = true;
        if (entity == "amp") {
            out += '&';
        } else if (entity == "lt") {
            out += '<';
        } else if (entity == "gt") {
            out += '>';
        } else if (entity == "quot") {
            out += '"';
        } else if (entity == "apos") {
            out += '\'';
        } else if (entity.size() > 1 && entity[0] == '#') {
            const bool hex = entity[1] == 'x' || entity[1] == 'X';
            const std::string_view digits = entity.substr(hex ? 2 : 1);
            unsigned long code = 0;
            known = !digits.empty();
            for (const char d : digits) {
                int v = -1;
                if (d >= '0' && d <= '9')
                    v = d - '0';
                else if (hex && d >= 'a' && d <= 'f')
                    v = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F')
                    v = d - 'A' + 10;
                if (v < 0) {
                    known = false;
                    break;
                }
                code = code * (hex ? 16 : 10) + static_cast<unsigned long>(v);
            }
            known = known && code > 0 && code <= 0x10FFFF;
            if (known)
                appendUtf8(out, code);
        } else {
            known = false;
        }
        if (known) {
            i = semicolon + 1;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Character data of an element: CDATA sections taken literally, the rest
// with its entities replaced.
std::string elementText(std::string_view content)
{
    std::string out;
    std::size_t i = 0;
    while (i < content.size()) {
        const std::size_t cdata = content.find("<![CDATA[", i);
        if (cdata == std::string_view::npos) {
            out += unescaped(content.substr(i));
            break;
        }
        out += unescaped(content.substr(i, cdata - i));
        const std::size_t end = content.find("]]>", cdata + 9);
        if (end == std::string_view::npos)
            throw File::error::FileCorrupted;
        out += content.substr(cdata + 9, end - cdata - 9);
        i = end + 3;
    }
    return out;
}

// Position of the closing tag "</qualifiedName>" (blanks allowed before '>')
// at or after from, and the position just after it.
bool findClosingTag(std::string_view text, std::size_t from, std::string_view qualifiedName, std::size_t& start,
                    std::size_t& after)
{
    std::size_t pos = from;
    while ((pos = text.find("</", pos)) != std::string_view::npos) {
        std::size_t p = pos + 2;
        if (text.substr(p, qualifiedName.size()) == qualifiedName) {
            p += qualifiedName.size();
            while (p < text.size() && isBlank(text[p]))
                ++p;
            if (p < text.size() && text[p] == '>') {
                start = pos;
                after = p + 1;
                return true;
            }
        }
        pos += 2;
    }
    return false;
}

// Calls visit(tuple) for the tuples of a coordinates element in order.
// Tuples are separated by white space; blanks next to a comma (written by
// some tools) stay inside their tuple.
template <typename Visit>
void walkTuples(std::string_view content, Visit visit)
{
    std::size_t start = std::string_view::npos;  // of the tuple being read
    std::size_t end = 0;                          // after its last non-blank
    std::size_t i = 0;
    while (i < content.size()) {
        if (!isBlank(content[i])) {
            if (start == std::string_view::npos)
                start = i;
            end = ++i;
            continue;
        }
        std::size_t next = i;
        while (next < content.size() && isBlank(content[next]))
            ++next;
        const bool joinsComma = (start != std::string_view::npos && content[end - 1] == ',')
            || (next < content.size() && content[next] == ',');
        if (!joinsComma && start != std::string_view::npos) {
            visit(content.substr(start, end - start));
            start = std::string_view::npos;
        }
        i = next;
    }
    if (start != std::string_view::npos)
        visit(content.substr(start, end - start));
}

std::vector<Point2D> readCoordinates(std::string_view content, const KmlConverter& converter)
{
    std::vector<Point2D> points;
    std::vector<std::string> fields;
    std::string tuple;
    walkTuples(content, [&](std::string_view text) {
        tuple.clear();
        for (const char c : text) {
            if (!isBlank(c))
                tuple += c;
        }
        splitByChar(fields, tuple, ',');
        if (fields.size() >= 4)
            return;  // not a longitude,latitude[,altitude] tuple: not a point of ours
        if (fields.size() < 2)
            throw File::error::FileCorrupted;
        const auto lon = parseDouble(fields[0]);
        const auto lat = parseDouble(fields[1]);
        if (!lon || !lat || !std::isfinite(*lon) || !std::isfinite(*lat))
            throw File::error::FileCorrupted;
        double x = kNaN;
        double y = kNaN;
        // A point the data set cannot place (another part of the world, a
        // latitude beyond the pole) is left out; the rest of the curve stays.
        if (converter.lonLatToPixel(*lon, *lat, x, y) && std::isfinite(x) && std::isfinite(y))
            points.push_back({x, y});
    });
    return points;
}

// An element tag of a document as the reader meets it. The content of a
// name or coordinates element (up to its closing tag, which is passed over)
// comes with its opening tag.
struct Element {
    std::string_view local;  // the name without its namespace prefix
    bool closing = false;
    bool selfClosing = false;
    std::string_view content;
};

// Calls visit(element) for every element tag of text in document order,
// past comments, CDATA sections, processing instructions and declarations.
// Throws File::error FileCorrupted for markup that is never closed.
template <typename Visit>
void walkElements(std::string_view text, Visit visit)
{
    std::size_t pos = 0;
    while ((pos = text.find('<', pos)) != std::string_view::npos) {
        const std::string_view rest = text.substr(pos);
        if (rest.starts_with("<!--")) {
            const std::size_t end = text.find("-->", pos + 4);
            if (end == std::string_view::npos)
                throw File::error::FileCorrupted;
            pos = end + 3;
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            const std::size_t end = text.find("]]>", pos + 9);
            if (end == std::string_view::npos)
                throw File::error::FileCorrupted;
            pos = end + 3;
            continue;
        }
        const std::size_t close = text.find('>', pos);
        if (close == std::string_view::npos)
            throw File::error::FileCorrupted;
        const std::size_t after = close + 1;
        if (rest.starts_with("<?") || rest.starts_with("<!")) {
            pos = after;
            continue;
        }

        Element element;
        element.closing = rest.size() > 1 && rest[1] == '/';
        const std::size_t nameStart = pos + (element.closing ? 2 : 1);
        std::size_t nameEnd = nameStart;
        while (nameEnd < close && !isBlank(text[nameEnd]) && text[nameEnd] != '/')
            ++nameEnd;
        const std::string_view qualified = text.substr(nameStart, nameEnd - nameStart);
        const std::size_t colon = qualified.rfind(':');
        element.local = colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
        element.selfClosing = !element.closing && text[close - 1] == '/';
        pos = after;

        if ((element.local == "name" || element.local == "coordinates") && !element.closing
            && !element.selfClosing) {
            std::size_t endStart = 0;
            std::size_t endAfter = 0;
            if (!findClosingTag(text, after, qualified, endStart, endAfter))
                throw File::error::FileCorrupted;
            element.content = text.substr(after, endStart - after);
            pos = endAfter;
        }
        visit(element);
    }
}

// The coordinates elements of a document and the points they hold, counted
// without reading them.
struct Counts {
    std::size_t curves = 0;
    std::size_t points = 0;
};

Counts countsOf(std::string_view text)
{
    Counts counts;
    walkElements(text, [&](const Element& element) {
        if (element.local == "coordinates" && !element.closing) {
            ++counts.curves;
            walkTuples(element.content, [&](std::string_view) { ++counts.points; });
        }
    });
    return counts;
}

// What a curve's own name counts towards maxKmlNameBytes, from the bytes it
// takes as written: an empty name is read back as one its loader gives.
std::size_t countedNameBytes(std::size_t escapedSize)
{
    return escapedSize == 0 ? kmlUnnamedCurveNameBytes : escapedSize;
}

// A placemark's own name as read (entities replaced, ends trimmed) and the
// bytes it takes as the writer writes it.
struct Placemark {
    std::string name;
    std::size_t escapedSize = 0;
    bool named = false;
};

// The curves of a document before any point is read: the content of each
// coordinates element and the placemark it lies in (-1 outside any).
struct DocumentCurves {
    std::vector<Placemark> placemarks;
    std::vector<std::string_view> coordinates;
    std::vector<int> placemarkOf;
};

DocumentCurves documentCurves(std::string_view text)
{
    DocumentCurves document;
    int current = -1;
    walkElements(text, [&](const Element& element) {
        if (element.local == "Placemark") {
            if (element.closing) {
                current = -1;
            } else if (!element.selfClosing) {
                document.placemarks.emplace_back();
                current = static_cast<int>(document.placemarks.size()) - 1;
            }
        } else if (element.local == "name" && !element.closing) {
            // Only a placemark's own name names its curves; document and
            // folder names are not curve names.
            if (current >= 0 && !document.placemarks[static_cast<std::size_t>(current)].named) {
                Placemark& placemark = document.placemarks[static_cast<std::size_t>(current)];
                placemark.name = std::string(trimBlanks(elementText(element.content)));
                placemark.escapedSize = kmlEscapedSize(placemark.name);
                placemark.named = true;
            }
        } else if (element.local == "coordinates" && !element.closing) {
            document.coordinates.push_back(element.content);
            document.placemarkOf.push_back(current);
        }
    });
    return document;
}

// One name per curve: the name of its placemark for the first curve of a
// named placemark; any other curve is named after the last name given
// before it (or fallbackName), "_" and its index. Calls visit(name,
// escapedSize, npos) for a placemark's own name and visit(base,
// escapedSize, i) for base "_" i, escapedSize that of name or base.
template <typename Visit>
void walkNames(const DocumentCurves& document, std::string_view fallbackName, Visit visit)
{
    std::vector<bool> used(document.placemarks.size(), false);
    std::string_view base = fallbackName;
    std::size_t baseSize = kmlEscapedSize(fallbackName);
    for (std::size_t i = 0; i < document.coordinates.size(); ++i) {
        const int p = document.placemarkOf[i];
        if (p >= 0 && document.placemarks[static_cast<std::size_t>(p)].named && !used[static_cast<std::size_t>(p)]) {
            used[static_cast<std::size_t>(p)] = true;
            base = document.placemarks[static_cast<std::size_t>(p)].name;
            baseSize = document.placemarks[static_cast<std::size_t>(p)].escapedSize;
            visit(base, baseSize, std::string::npos);
        } else {
            visit(base, baseSize, i);
        }
    }
}

// Refuses a document over a ceiling; fileName, when given, names the file
// in the log line that tells what it holds.
[[noreturn]] void refuseOverCeiling(const std::string* fileName, std::uintmax_t amount, std::string_view what,
                                    std::uintmax_t ceiling)
{
    if (fileName) {
        std::cout << "Curve file " << *fileName << " refused: it holds " << amount << ' ' << what
                  << ", a curve file may hold at most " << ceiling << '\n'
                  << std::flush;
    }
    throw File::error::FileCorrupted;
}

// The body of parseKmlDocument; a refusal over a ceiling is logged when
// fileName is given. Curves and points are counted before anything is
// built: every curve becomes a row of the curves explorer with its own
// check box, every point is converted and drawn. The names of further
// curves are not in the file: what all names take is summed up before any
// point is converted or any name made.
KmlCurves readDocument(std::string_view text, const KmlConverter& converter, std::string_view fallbackName,
                       const std::string* fileName)
{
    const Counts counts = countsOf(text);
    if (counts.curves > maxKmlCurves)
        refuseOverCeiling(fileName, counts.curves, "curves", maxKmlCurves);
    if (counts.points > maxKmlPoints)
        refuseOverCeiling(fileName, counts.points, "points", maxKmlPoints);

    const DocumentCurves document = documentCurves(text);
    std::uintmax_t nameBytes = 0;
    walkNames(document, fallbackName, [&](std::string_view, std::size_t escapedSize, std::size_t index) {
        if (index != std::string::npos)
            nameBytes += escapedSize + 1 + std::to_string(index).size();
        else
            nameBytes += countedNameBytes(escapedSize);
    });
    if (nameBytes > maxKmlNameBytes)
        refuseOverCeiling(fileName, nameBytes, "bytes of curve names", maxKmlNameBytes);

    KmlCurves result;
    result.curves.reserve(document.coordinates.size());
    for (const std::string_view content : document.coordinates)
        result.curves.push_back(readCoordinates(content, converter));
    result.names.reserve(document.coordinates.size());
    walkNames(document, fallbackName, [&](std::string_view base, std::size_t, std::size_t index) {
        if (index == std::string::npos)
            result.names.emplace_back(base);
        else
            result.names.push_back(std::string(base) + "_" + std::to_string(index));
    });
    return result;
}

} // namespace

// ------------------------------------------------------------------ converter

bool FileKmlConverter::pixelToLonLat(double x, double y, double& lon, double& lat) const
{
    double la = kNaN;
    double lo = kNaN;
    try {
        file_.pixelToLatLon(x, y, &la, &lo);
    } catch (...) {
        return false;
    }
    if (!validLonLat(lo, la))
        return false;
    lon = lo;
    lat = la;
    return true;
}

bool FileKmlConverter::lonLatToPixel(double lon, double lat, double& x, double& y) const
{
    if (!validLonLat(lon, lat))
        return false;
    double px = kNaN;
    double py = kNaN;
    try {
        file_.latLonToPixel(lat, lon, &px, &py);
    } catch (...) {
        return false;
    }
    if (!std::isfinite(px) || !std::isfinite(py))
        return false;
    x = px;
    y = py;
    return true;
}

// ------------------------------------------------------------------ document

bool isKmlExtension(std::string_view extension)
{
    if (extension.size() != 3)
        return false;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(extension[0]) == 'k' && lower(extension[1]) == 'm' && lower(extension[2]) == 'l';
}

std::size_t kmlEscapedSize(std::string_view text)
{
    std::size_t size = 0;
    for (const char c : text) {
        const std::string_view entity = escapeOf(c);
        size += entity.empty() ? 1 : entity.size();
    }
    return size;
}

KmlCeilingCheck kmlSaveCheck(const std::vector<std::vector<Point2D>>& curves, const std::vector<std::string>& names,
                             const std::vector<std::string>& codes, const std::vector<std::string>& segmentationTypes,
                             const std::vector<std::vector<double>>& segmentationParams)
{
    using Ceiling = KmlCeilingCheck::Ceiling;
    if (curves.size() > maxKmlCurves)
        return {Ceiling::Curves, curves.size()};
    std::uintmax_t points = 0;
    for (const auto& curve : curves)
        points += curve.size();
    if (points > maxKmlPoints)
        return {Ceiling::Points, points};

    std::uintmax_t nameBytes = 0;
    std::uintmax_t bytes = kDocumentHead.size() + kDocumentTail.size() + points * kLongestPointBytes;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const CurveTexts texts = curveTexts(i, names, codes, segmentationTypes, segmentationParams);
        nameBytes += countedNameBytes(kmlEscapedSize(texts.name));
        const std::optional<ParamLine> params = paramLineOf(texts.type, texts.params);
        bytes += placemarkBytes(kmlEscapedSize(texts.code), maxKmlLocTileBytes, kmlEscapedSize(texts.type),
                                params ? &*params : nullptr);
    }
    if (nameBytes > maxKmlNameBytes)
        return {Ceiling::NameBytes, nameBytes};
    bytes += nameBytes;
    if (bytes > maxKmlFileBytes)
        return {Ceiling::FileBytes, bytes};
    return {};
}

std::string kmlDocument(const std::vector<std::vector<Point2D>>& curves, const std::vector<std::string>& names,
                        const std::vector<std::string>& codes, const std::vector<std::string>& segmentationTypes,
                        const std::vector<std::vector<double>>& segmentationParams, std::string_view locTile,
                        const KmlConverter& converter)
{
    std::string out(kDocumentHead);
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const CurveTexts texts = curveTexts(i, names, codes, segmentationTypes, segmentationParams);
        out += kPlacemarkHead;
        appendEscaped(out, texts.name);
        out += kPlacemarkData;
        appendSimpleData(out, "code", texts.code);
        appendSimpleData(out, "locTile", locTile);
        appendSimpleData(out, "segmType", texts.type);
        if (const std::optional<ParamLine> params = paramLineOf(texts.type, texts.params))
            appendSimpleData(out, params->key, params->value);
        out += kPlacemarkGeometry;
        for (const Point2D& p : curves[i]) {
            double lon = kNaN;
            double lat = kNaN;
            if (!converter.pixelToLonLat(p.x, p.y, lon, lat) || !validLonLat(lon, lat))
                throw File::error::MissingMetadata;
            out += kPointHead;
            out += formatFixed(lon, kPointDecimals);
            out += ',';
            out += formatFixed(lat, kPointDecimals);
            out += kPointTail;
        }
        out += kPlacemarkTail;
    }
    out += kDocumentTail;
    return out;
}

std::size_t kmlCurveCount(std::string_view text)
{
    return countsOf(text).curves;
}

std::size_t kmlPointCount(std::string_view text)
{
    return countsOf(text).points;
}

KmlCurves parseKmlDocument(std::string_view text, const KmlConverter& converter, std::string_view fallbackName)
{
    return readDocument(text, converter, fallbackName, nullptr);
}

void loadKmlCurves(const std::string& fileName, std::string_view extension, const KmlConverter& converter,
                   std::vector<std::vector<Point2D>>& curves, std::vector<std::string>& names)
{
    if (!isKmlExtension(extension))
        throw File::error::UnsupportedFormat;

    KmlCurves read;
    try {
        std::string text;
        switch (readRegularFile(fileName, maxKmlFileBytes, text)) {
        case ReadStatus::Read:
            break;
        case ReadStatus::CannotOpen:
            throw File::error::CannotOpen;
        case ReadStatus::TooLarge: {
            std::error_code ec;
            const std::uintmax_t size = std::filesystem::file_size(std::filesystem::path(fileName), ec);
            std::cout << "Curve file " << fileName << " refused: it has "
                      << (ec ? "more than " + std::to_string(maxKmlFileBytes) : std::to_string(size))
                      << " bytes, a curve file may have at most " << maxKmlFileBytes << '\n'
                      << std::flush;
            throw File::error::FileCorrupted;
        }
        }
        read = readDocument(text, converter, std::filesystem::path(fileName).stem().string(), &fileName);
    } catch (const File::error&) {
        throw;
    } catch (const std::exception&) {
        // Out of memory or a file system error while reading.
        throw File::error::CannotOpen;
    }

    curves.insert(curves.end(), std::make_move_iterator(read.curves.begin()),
                  std::make_move_iterator(read.curves.end()));
    names.insert(names.end(), std::make_move_iterator(read.names.begin()),
                 std::make_move_iterator(read.names.end()));
}

void saveKmlCurves(const std::string& fileName, std::string_view extension,
                   const std::vector<std::vector<Point2D>>& curves, const std::vector<std::string>& names,
                   const std::vector<std::string>& codes, const std::vector<std::string>& segmentationTypes,
                   const std::vector<std::vector<double>>& segmentationParams, std::string_view locTile,
                   const KmlConverter& converter)
{
    if (!isKmlExtension(extension))
        throw File::error::UnsupportedFormat;
    // Nothing the reader would refuse is written: curves over a ceiling are
    // refused before any point is converted, and a document over the file
    // ceiling all the same (a locTile longer than a data set name gives).
    if (kmlSaveCheck(curves, names, codes, segmentationTypes, segmentationParams).ceiling
        != KmlCeilingCheck::Ceiling::None)
        throw File::error::CannotOpen;
    std::string document;
    try {
        document = kmlDocument(curves, names, codes, segmentationTypes, segmentationParams, locTile, converter);
    } catch (const std::bad_alloc&) {
        throw File::error::CannotOpen;
    }
    if (document.size() > maxKmlFileBytes)
        throw File::error::CannotOpen;
    if (!writeFileAtomically(fileName, document))
        throw File::error::CannotOpen;
}

} // namespace IO
