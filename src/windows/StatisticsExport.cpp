/*
 * Builds the two statistics exports. statisticsFileText produces the whole curve statistics text
 * in memory: a header line of counts, band codes, type keys and placeholders, then one line per
 * set, each field closed by a comma. For the large export, LargeFiles opens six temporaries beside
 * their targets, and writer threads append pixel lines from appendLargeLine to each file's
 * descriptor. commit() must then be called once to sync, close and rename all six; otherwise, or
 * on any failure, discard() closes and unlinks them.
 */
#include "windows/StatisticsExport.h"

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include <QString>

#include "analysis/MaskedStatistics.h"
#include "io/AtomicFile.h"
#include "io/NumberText.h"

namespace StatisticsExport {

namespace {

constexpr int kTypeCount = 4;

void appendField(std::string& line, const std::string& field)
{
    line += field;
    line += ',';
}

} // namespace

// Precision 6 in 'g' format gives at most 6 significant digits: 1234567.0 becomes "1.23457e+06",
// while 0.5 stays "0.5".
std::string shortNumber(double value)
{
    // QString::number always writes the C locale.
    return QString::number(value, 'g', 6).toStdString();
}

std::string statisticsFileText(const CurveStatistics& input)
{
    // Channels are sorted, while types are rebuilt by walking 0..3, which puts them in key order
    // and drops duplicates and types outside 0..3. Example: 2 sets, channels {3, 1} and types {2,
    // 0, 2} give m = 2 and n = 2, and a line starting "2,4,".
    std::vector<int> channels = input.channels;
    std::sort(channels.begin(), channels.end());
    std::vector<int> types;
    for (int type = 0; type < kTypeCount; ++type) {
        if (std::find(input.types.begin(), input.types.end(), type) != input.types.end())
            types.push_back(type);
    }
    const std::size_t m = channels.size();
    const std::size_t n = types.size();
    static const char* const keys[kTypeCount] = {"mean", "std", "min", "max"};

    std::string text;
    appendField(text, std::to_string(input.sets.size()));
    appendField(text, std::to_string(m * n));
    for (const char* placeholder :
         {"FILLnumOfClusters", "FILLnumberOfPoitsInCluster", "FILLhabitatsNames", "param", "FILLparameters"})
        appendField(text, placeholder);
    appendField(text, std::to_string(m));
    for (int channel : channels) {
        // The codes come with the channels in the caller's order.
        const auto at = std::find(input.channels.begin(), input.channels.end(), channel) - input.channels.begin();
        appendField(text, static_cast<std::size_t>(at) < input.bandCodes.size()
                              ? input.bandCodes[static_cast<std::size_t>(at)]
                              : std::string());
    }
    appendField(text, std::to_string(n));
    for (int type : types)
        appendField(text, keys[type]);
    appendField(text, "FILLdateOfS2image");
    appendField(text, "FILLS2tile");
    text += '\n';

    for (std::size_t s = 0; s < input.sets.size(); ++s) {
        const UI::CurveSet* set = input.sets[s];
        const std::vector<int> none;
        const std::vector<int>& unmeasured = s < input.unmeasured.size() ? input.unmeasured[s] : none;
        for (int channel : channels) {
            // An unmeasured channel still writes n empty fields, so every line keeps the m * n
            // fields of the header. A measured channel that its list does not reach is written as
            // -1.
            const bool measured = std::find(unmeasured.begin(), unmeasured.end(), channel) == unmeasured.end();
            for (int type : types) {
                if (!measured) {
                    appendField(text, std::string());
                    continue;
                }
                const std::vector<double>& list = set->statistic(type);
                const double value = channel >= 0 && static_cast<std::size_t>(channel) < list.size()
                                         ? list[static_cast<std::size_t>(channel)]
                                         : -1.0;
                appendField(text, shortNumber(value));
            }
        }
        text += '\n';
    }
    return text;
}

std::string largeFileName(int index)
{
    return "dataNatura_" + std::to_string(index) + ".csv";
}

// The mask is all ones and is rebuilt only when the square size changes; values and statistics are
// overwritten for each channel. Repeated calls therefore allocate only the first time. x ± r and y
// ± r must lie inside the grid, since rows are read straight from the channel arrays.
void appendLargeLine(std::string& out, const LargeGrid& grid, int x, int y, LineScratch& scratch)
{
    const int r = grid.radius;
    const std::size_t side = static_cast<std::size_t>(2 * r + 1);
    scratch.values.resize(side * side);
    if (scratch.mask.size() != side * side)
        scratch.mask.assign(side * side, 1);
    scratch.statistics.resize(4);
    const std::size_t width = static_cast<std::size_t>(grid.width);
    bool first = true;
    for (const std::vector<double>& channel : *grid.channels) {
        std::size_t k = 0;
        for (int dy = -r; dy <= r; ++dy) {
            const double* row = channel.data() + static_cast<std::size_t>(y + dy) * width;
            for (int dx = -r; dx <= r; ++dx)
                scratch.values[k++] = row[x + dx];
        }
        computeMaskedStatistics(scratch.mask, scratch.values, scratch.statistics);
        for (double value : scratch.statistics) {
            if (!first)
                out += ',';
            first = false;
            out += IO::formatNumber(value);
        }
    }
    out += '\n';
}

LargeFiles::LargeFiles(const std::string& folder)
{
    // Descriptors start at -1 so discard() can tell which files were opened when creation stops
    // part-way.
    descriptors_.fill(-1);
    open_ = true;
    for (int k = 0; k < kLargeFileCount; ++k) {
        const std::size_t i = static_cast<std::size_t>(k);
        targets_[i] = folder + "/" + largeFileName(k);
        temporaries_[i] = IO::createTemporarySibling(targets_[i]);
        if (temporaries_[i].empty()) {
            open_ = false;
            break;
        }
        // Without O_CREAT this open succeeds only on a temporary that already exists, and it
        // truncates that file.
        descriptors_[i] = ::open(temporaries_[i].c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (descriptors_[i] < 0) {
            open_ = false;
            break;
        }
    }
    if (!open_)
        discard();
}

LargeFiles::~LargeFiles()
{
    discard();
}

// A second run does nothing, because closed descriptors are -1 and unlinked names are empty. That
// is why the destructor can call it, even after commit().
void LargeFiles::discard()
{
    for (std::size_t i = 0; i < descriptors_.size(); ++i) {
        if (descriptors_[i] >= 0)
            ::close(descriptors_[i]);
        descriptors_[i] = -1;
        if (!temporaries_[i].empty())
            ::unlink(temporaries_[i].c_str());
        temporaries_[i].clear();
    }
}

bool LargeFiles::commit()
{
    if (!open_)
        return false;
    bool complete = true;
    // Each descriptor is set to -1 before closing so discard() never closes it again. fsync and
    // close run for every file even after one fails, because complete is tested after each call.
    for (std::size_t i = 0; i < descriptors_.size(); ++i) {
        const int fd = descriptors_[i];
        descriptors_[i] = -1;
        complete = ::fsync(fd) == 0 && complete;
        complete = ::close(fd) == 0 && complete;
    }
    if (!complete) {
        discard();
        return false;
    }
    // All six are replaced or none: a rename that fails part-way gives the
    // files renamed before it their earlier version back.
    const bool replaced = IO::replaceAllWithTemporaries({temporaries_.begin(), temporaries_.end()},
                                                        {targets_.begin(), targets_.end()});
    // The names are cleared whatever the replacement returned, so the destructor unlinks nothing
    // it handed over.
    for (std::string& temporary : temporaries_)
        temporary.clear();
    open_ = false;
    return replaced;
}

} // namespace StatisticsExport
