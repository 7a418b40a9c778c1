#include "io/GdalHandles.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

#include <cpl_error.h>
#include <cpl_minixml.h>
#include <gdaljp2metadata.h>
#include <ogr_srs_api.h>

#include "io/UserFiles.h"

namespace IO::Gdal {

void registerDrivers()
{
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

void preferProjDatabaseIn(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (folder.empty() || !fs::is_regular_file(fs::path(folder) / "proj.db", ec))
        return;

    // The search path is process-wide: serialise the read-modify-write so two
    // opening threads cannot interleave and drop each other's entries.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const StringList current(OSRGetPROJSearchPaths());
    std::vector<std::string> paths = toStrings(current);
    if (!paths.empty() && paths.front() == folder)
        return;

    CPLStringList updated;
    updated.AddString(folder.c_str());
    for (const auto& path : paths)
        if (path != folder)
            updated.AddString(path.c_str());
    OSRSetPROJSearchPaths(updated.List());
}

bool blocksFit(GDALDataset& dataset)
{
    const int count = dataset.GetRasterCount();
    const char* interleave = dataset.GetMetadataItem("INTERLEAVE", "IMAGE_STRUCTURE");
    const long long bandsPerBlock = interleave != nullptr && EQUAL(interleave, "PIXEL") ? count : 1;
    for (int i = 1; i <= count; ++i) {
        GDALRasterBand* band = dataset.GetRasterBand(i);
        if (band == nullptr)
            return false;
        int blockWidth = 0;
        int blockHeight = 0;
        band->GetBlockSize(&blockWidth, &blockHeight);
        const long long blockPixels = static_cast<long long>(blockWidth) * blockHeight;
        const long long pixelBytes =
            std::max<long long>(GDALGetDataTypeSizeBytes(band->GetRasterDataType()), 1) * bandsPerBlock;
        const long long rasterPixels = static_cast<long long>(band->GetXSize()) * band->GetYSize();
        if (blockPixels > maxBlockBytes / pixelBytes
            || blockPixels > std::max(rasterPixels, maxBlockPixelsBeyondRaster))
            return false;
    }
    return true;
}

bool layoutFitsFile(GDALDataset& dataset, const std::string& path)
{
    VSIStatBufL stat{};
    return VSIStatL(path.c_str(), &stat) == 0
        && static_cast<long long>(dataset.GetRasterCount()) * minBytesPerBand <= stat.st_size && blocksFit(dataset);
}

namespace {

// The reading of GDAL's structure dump of a codestream: its "SIZ" marker.
const CPLXMLNode* findSizMarker(const CPLXMLNode* node)
{
    for (; node != nullptr; node = node->psNext) {
        if (node->eType != CXT_Element)
            continue;
        if (EQUAL(node->pszValue, "Marker") && EQUAL(CPLGetXMLValue(node, "name", ""), "SIZ"))
            return node;
        if (const CPLXMLNode* found = findSizMarker(node->psChild))
            return found;
    }
    return nullptr;
}

std::optional<std::uint32_t> sizField(const CPLXMLNode* siz, const char* name)
{
    for (const CPLXMLNode* field = siz->psChild; field != nullptr; field = field->psNext) {
        if (field->eType != CXT_Element || !EQUAL(field->pszValue, "Field")
            || !EQUAL(CPLGetXMLValue(field, "name", ""), name))
            continue;
        const char* text = CPLGetXMLValue(field, nullptr, nullptr);
        if (text == nullptr)
            return std::nullopt;
        char* end = nullptr;
        const unsigned long long value = std::strtoull(text, &end, 10);
        if (end == text || *end != '\0' || value > 0xFFFFFFFFULL)
            return std::nullopt;
        return static_cast<std::uint32_t>(value);
    }
    return std::nullopt;
}

struct XmlTreeDeleter {
    void operator()(CPLXMLNode* node) const noexcept { CPLDestroyXMLNode(node); }
};

// Where the codestream that the JPEG 2000 decoder decodes lies in a file, as
// the decoder finds it: a raw codestream (its start-of-codestream and size
// markers first) is the whole file; a JP2 file (its signature box first)
// holds it in the first codestream box ("jp2c") among its top-level boxes.
// Superboxes are not looked into: an association box may hold codestreams
// of its own, which the decoder never takes. None when there is no such
// box among the first maxTopLevelBoxes boxes (real files have about ten).
struct Codestream {
    vsi_l_offset offset = 0;
    vsi_l_offset length = 0;  // 0: up to the end of the file
};

constexpr int maxTopLevelBoxes = 1000;

std::optional<Codestream> decodedCodestream(const std::string& path)
{
    const VsiFile file(VSIFOpenL(path.c_str(), "rb"));
    std::array<unsigned char, 8> start{};
    if (!file || VSIFReadL(start.data(), 1, start.size(), file.get()) != start.size())
        return std::nullopt;
    constexpr unsigned char rawStart[] = {0xFF, 0x4F, 0xFF, 0x51};
    if (std::memcmp(start.data(), rawStart, sizeof rawStart) == 0)
        return Codestream{};
    if (std::memcmp(start.data() + 4, "jP  ", 4) != 0)
        return std::nullopt;
    GDALJP2Box box(file.get());
    if (!box.ReadFirst())
        return std::nullopt;
    for (int boxes = 0; boxes < maxTopLevelBoxes && box.GetType()[0] != '\0'; ++boxes) {
        if (EQUAL(box.GetType(), "jp2c")) {
            if (box.GetDataOffset() < 0 || box.GetDataLength() < 0)
                return std::nullopt;
            return Codestream{static_cast<vsi_l_offset>(box.GetDataOffset()),
                              static_cast<vsi_l_offset>(box.GetDataLength())};
        }
        if (!box.ReadNext())
            break;
    }
    return std::nullopt;
}

} // namespace

std::optional<Jpeg2000Layout> jpeg2000Layout(const std::string& path)
{
    if (!isLocalPath(path))
        return std::nullopt;
    // The header read is the one of the codestream the decoder decodes, taken
    // on its own: a structure dump of the whole file would descend into
    // superboxes and give the size marker of any codestream placed there
    // first. Only that size marker is dumped, and the dump stops at the first
    // tile's data. The component count comes before the three lines of each
    // component, so the line limit never cuts it off.
    const std::optional<Codestream> codestream = decodedCodestream(path);
    if (!codestream)
        return std::nullopt;
    const std::string codestreamPath = "/vsisubfile/" + std::to_string(codestream->offset) + "_"
                                     + std::to_string(codestream->length) + "," + path;
    CPLStringList options;
    options.SetNameValue("CODESTREAM", "YES");
    options.SetNameValue("CODESTREAM_MARKERS", "SIZ");
    options.SetNameValue("STOP_AT_SOD", "YES");
    options.SetNameValue("MAX_LINES", "1000");
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const std::unique_ptr<CPLXMLNode, XmlTreeDeleter> dump(
        GDALGetJPEG2000Structure(codestreamPath.c_str(), options.List()));
    CPLPopErrorHandler();
    const CPLXMLNode* siz = dump ? findSizMarker(dump.get()) : nullptr;
    if (siz == nullptr)
        return std::nullopt;
    // Image and tile grid: the image spans [XOsiz, Xsiz), the tiles start at
    // XTOsiz, XTsiz wide (likewise down).
    const auto width = sizField(siz, "Xsiz");
    const auto height = sizField(siz, "Ysiz");
    const auto tileWidth = sizField(siz, "XTsiz");
    const auto tileHeight = sizField(siz, "YTsiz");
    const auto tileLeft = sizField(siz, "XTOSiz");
    const auto tileTop = sizField(siz, "YTOSiz");
    const auto components = sizField(siz, "Csiz");
    if (!width || !height || !tileWidth || !tileHeight || !tileLeft || !tileTop || !components || *tileWidth == 0
        || *tileHeight == 0 || *tileLeft >= *width || *tileTop >= *height || *components == 0
        || *components > 0xFFFF)
        return std::nullopt;
    // Under 2^32 tiles across and down: the product fits 64 bits.
    const std::uint64_t across = (std::uint64_t{*width} - *tileLeft + *tileWidth - 1) / *tileWidth;
    const std::uint64_t down = (std::uint64_t{*height} - *tileTop + *tileHeight - 1) / *tileHeight;
    return Jpeg2000Layout{across * down, static_cast<int>(*components)};
}

namespace {

std::uint64_t littleEndian(const unsigned char* bytes, int count)
{
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

// Whether the central directory of a zip archive holds at most maxEntries
// records, counted as the zip reader of GDAL walks them. The reader finds its
// end record in the archive's last 65535 bytes, up to the last four (a
// record cut short there is read past the end of the file), and takes the
// last zip64 locator it finds when that names disk 0 of at most one and
// points at a zip64 end record, else the last end record. The directory
// starts where the record taken says it ends: the record's position minus
// the directory's size (data before the archive, as in a self-extracting
// one, shifts every offset alike). From there the reader lists one record
// after another, each found after the last by its own lengths, until a
// record's signature is not there. Where the reader stops before that is a
// count declared in the record, but a count of 0 or 0xFFFF never stops it:
// so no declared count is trusted, and the records themselves are walked
// until the walk ends or passes maxEntries. False also when the archive has
// no end record, when the record taken does not lie whole within the file
// or leaves no room for the directory it declares, and when a zip64 end
// record is taken whose count the plain end record contradicts: the plain
// record of a real archive holds the same count, or 0xFFFF when the count is
// in the zip64 record.
bool zipDirectoryWithin(const std::string& zipPath, std::uint64_t maxEntries)
{
    const VsiFile file(VSIFOpenL(zipPath.c_str(), "rb"));
    if (!file || VSIFSeekL(file.get(), 0, SEEK_END) != 0)
        return false;
    const vsi_l_offset size = VSIFTellL(file.get());
    constexpr vsi_l_offset kSearched = 0xFFFF;
    constexpr std::size_t kSignatureSize = 4;
    constexpr std::size_t kLocatorSize = 20;
    constexpr std::size_t kEndSize = 22;
    constexpr std::size_t kZip64EndSize = 56;
    const vsi_l_offset tailStart = size - std::min(size, kSearched);
    std::vector<unsigned char> tail(static_cast<std::size_t>(size - tailStart));
    if (VSIFSeekL(file.get(), tailStart, SEEK_SET) != 0
        || VSIFReadL(tail.data(), 1, tail.size(), file.get()) != tail.size())
        return false;
    // The last place of a signature in the tail, as the reader finds it: at
    // most four bytes before the end, never at the file's first byte.
    auto lastSignature = [&](const char* signature) -> std::optional<std::size_t> {
        for (std::size_t at = tail.size() >= kSignatureSize ? tail.size() - kSignatureSize + 1 : 0; at-- > 0;) {
            if (tailStart + at == 0)
                break;
            if (std::memcmp(tail.data() + at, signature, kSignatureSize) == 0)
                return at;
        }
        return std::nullopt;
    };
    const std::optional<std::size_t> end = lastSignature("PK\x05\x06");
    if (end && *end + kEndSize > tail.size())
        return false;

    // The record taken: where it lies, and the size of the directory before it.
    std::optional<std::pair<vsi_l_offset, std::uint64_t>> taken;
    if (const auto locator = lastSignature("PK\x06\x07")) {
        if (*locator + kLocatorSize > tail.size())
            return false;
        const unsigned char* fields = tail.data() + *locator;
        const vsi_l_offset recordOffset = littleEndian(fields + 8, 8);
        std::array<unsigned char, kZip64EndSize> record{};
        if (littleEndian(fields + 4, 4) == 0 && littleEndian(fields + 16, 4) <= 1
            && VSIFSeekL(file.get(), recordOffset, SEEK_SET) == 0
            && VSIFReadL(record.data(), 1, kSignatureSize, file.get()) == kSignatureSize
            && std::memcmp(record.data(), "PK\x06\x06", kSignatureSize) == 0) {
            if (VSIFReadL(record.data() + kSignatureSize, 1, record.size() - kSignatureSize, file.get())
                    != record.size() - kSignatureSize
                || !end)
                return false;
            const std::uint64_t count =
                std::max(littleEndian(record.data() + 24, 8), littleEndian(record.data() + 32, 8));
            for (const int field : {8, 10}) {
                const std::uint64_t plain = littleEndian(tail.data() + *end + field, 2);
                if (plain != count && plain != 0xFFFF)
                    return false;
            }
            taken.emplace(recordOffset, littleEndian(record.data() + 40, 8));
        }
    }
    if (!taken && end)
        taken.emplace(tailStart + *end, littleEndian(tail.data() + *end + 12, 4));
    if (!taken || taken->second > taken->first)
        return false;

    // The directory's records: a fixed part of 46 bytes that starts with the
    // signature and ends with the lengths of the name, the extra field and
    // the comment that follow it.
    constexpr std::size_t kRecordSize = 46;
    std::array<unsigned char, kRecordSize> record{};
    vsi_l_offset at = taken->first - taken->second;
    for (std::uint64_t records = 0;; ++records) {
        if (VSIFSeekL(file.get(), at, SEEK_SET) != 0
            || VSIFReadL(record.data(), 1, record.size(), file.get()) != record.size()
            || std::memcmp(record.data(), "PK\x01\x02", kSignatureSize) != 0)
            return true;
        if (records == maxEntries)
            return false;
        at += kRecordSize + littleEndian(record.data() + 28, 2) + littleEndian(record.data() + 30, 2)
            + littleEndian(record.data() + 32, 2);
    }
}

} // namespace

std::vector<std::string> listZip(const std::string& zipPath, std::uint64_t maxEntries)
{
    if (!isLocalPath(zipPath) || zipPath.rfind("/vsi", 0) == 0 || !isRegularFile(zipPath))
        return {};
    if (!zipDirectoryWithin(zipPath, maxEntries))
        return {};
    registerDrivers();
    return toStrings(StringList(VSIReadDirRecursive(("/vsizip/" + zipPath).c_str())));
}

bool isLocalPath(const std::string& path)
{
    std::string_view rest = path;
    constexpr std::string_view zip = "/vsizip/";
    if (rest.substr(0, zip.size()) == zip) {
        rest.remove_prefix(zip.size());
        // "/vsizip/{archive}/entry" names the archive in braces.
        if (!rest.empty() && rest.front() == '{')
            rest.remove_prefix(1);
    }
    if (rest.empty() || rest.front() != '/')
        return false;
    const std::size_t name = rest.find_first_not_of('/');
    return name == std::string_view::npos || rest.substr(name, 3) != "vsi";
}

void DatasetCloser::operator()(GDALDataset* dataset) const noexcept
{
    if (dataset)
        GDALClose(GDALDataset::ToHandle(dataset));
}

namespace {

Dataset openWithDrivers(const std::string& path, const std::vector<std::string>& allowedDrivers)
{
    if (allowedDrivers.empty())
        return nullptr;
    registerDrivers();
    CPLStringList drivers;
    for (const auto& driver : allowedDrivers)
        drivers.AddString(driver.c_str());
    return Dataset(
        GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers.List(), nullptr, nullptr));
}

} // namespace

Dataset openRaster(const std::string& path, const std::vector<std::string>& allowedDrivers)
{
    // An entry of an archive is reached through the archive, which listZip
    // has found to be a regular file.
    if (!isLocalPath(path) || (path.rfind("/vsi", 0) != 0 && !isRegularFile(path)))
        return nullptr;
    return openWithDrivers(path, allowedDrivers);
}

std::string colourBandName(GDALRasterBand* band)
{
    std::string name = GDALGetColorInterpretationName(band->GetColorInterpretation());
    if (name == "Undefined")
        name = "Near-infrared";
    return name;
}

std::vector<std::string> toStrings(const StringList& list)
{
    std::vector<std::string> out;
    if (!list)
        return out;
    for (char** entry = list.get(); *entry; ++entry)
        out.emplace_back(*entry);
    return out;
}

MemoryFile::MemoryFile(const std::string& suffix)
{
    static std::atomic<unsigned long long> counter{0};
    path_ = "/vsimem/fenlark_" + std::to_string(++counter) + "_"
          + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + suffix;
}

MemoryFile::~MemoryFile()
{
    VSIUnlink(path_.c_str());
}

std::string_view MemoryFile::contents() const
{
    vsi_l_offset length = 0;
    const GByte* data = VSIGetMemFileBuffer(path_.c_str(), &length, FALSE);
    if (!data)
        return {};
    return {reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)};
}

std::vector<std::uint8_t> MemoryFile::bytes() const
{
    const std::string_view view = contents();
    return std::vector<std::uint8_t>(view.begin(), view.end());
}

Dataset MemoryFile::open(const std::vector<std::string>& allowedDrivers) const
{
    return openWithDrivers(path_, allowedDrivers);
}

struct DatasetCache::Entry {
    std::mutex mutex;
    Dataset dataset;
};

DatasetCache::DatasetCache(std::vector<std::string> allowedDrivers)
    : drivers_(std::move(allowedDrivers))
{
}

DatasetCache::~DatasetCache() = default;

DatasetCache::Lease::Lease(Entry& entry)
    : entry_(&entry)
{
}

DatasetCache::Lease::Lease(Lease&& other) noexcept
    : entry_(std::exchange(other.entry_, nullptr))
{
}

DatasetCache::Lease::~Lease()
{
    if (entry_)
        entry_->mutex.unlock();
}

GDALDataset* DatasetCache::Lease::dataset() const
{
    return entry_ ? entry_->dataset.get() : nullptr;
}

void DatasetCache::Lease::discard()
{
    if (entry_)
        entry_->dataset.reset();
}

DatasetCache::Lease DatasetCache::acquire(const std::string& path)
{
    Entry* entry = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto& slot = entries_[path];
        if (!slot)
            slot = std::make_unique<Entry>();
        entry = slot.get();
    }
    // Opened under the raster's own lock: two threads asking for the same
    // raster open it once, and rasters of other paths are not held up.
    entry->mutex.lock();
    Lease lease(*entry);
    if (!entry->dataset)
        entry->dataset = openRaster(path, drivers_);
    return lease;
}

void DatasetCache::clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
}

} // namespace IO::Gdal
