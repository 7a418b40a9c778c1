#pragma once

// A file that cannot be opened for reading while the object lives. Its mode
// becomes 000; that stops a read by an ordinary user, but not by root, whose
// CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH pass by every permission bit. So
// when the process holds them, both leave the effective set of the calling
// thread (capabilities belong to a thread on Linux) and stay in its permitted
// set, from where they are raised again when the object goes, after the mode
// is restored. Only the thread that made the object fails to read the file:
// the reader under test has to run on it.

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <linux/capability.h>

#include <cstdint>
#include <string>
#include <utility>

namespace TestSupport {

class UnreadableFile {
public:
    explicit UnreadableFile(std::string path)
        : path_(std::move(path))
    {
        struct stat status {};
        if (::stat(path_.c_str(), &status) != 0)
            return;
        mode_ = status.st_mode & 07777;
        if (::chmod(path_.c_str(), 0) != 0)
            return;
        chmodded_ = true;
        if (!readCapabilities(capabilities_))
            return;
        capabilitiesRead_ = true;
        __user_cap_data_struct dropped[2] = {capabilities_[0], capabilities_[1]};
        dropped[0].effective &= ~(bitOf(CAP_DAC_OVERRIDE) | bitOf(CAP_DAC_READ_SEARCH));
        dropped_ = writeCapabilities(dropped);
    }
    ~UnreadableFile()
    {
        if (dropped_)
            writeCapabilities(capabilities_);
        if (chmodded_)
            ::chmod(path_.c_str(), mode_);
    }
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

    // Whether the file is out of this thread's reach: its mode is 000 and,
    // when the capabilities could not be dropped, they were not there.
    bool active() const
    {
        if (!chmodded_)
            return false;
        if (dropped_)
            return true;
        return capabilitiesRead_
               && (capabilities_[0].effective & (bitOf(CAP_DAC_OVERRIDE) | bitOf(CAP_DAC_READ_SEARCH))) == 0;
    }

private:
    // Both capabilities lie below 32: in the first word of the sets.
    static std::uint32_t bitOf(int capability) { return std::uint32_t{1} << capability; }

    static bool readCapabilities(__user_cap_data_struct (&data)[2])
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(SYS_capget, &header, data) == 0;
    }
    static bool writeCapabilities(__user_cap_data_struct (&data)[2])
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(SYS_capset, &header, data) == 0;
    }

    std::string path_;
    mode_t mode_ = 0;
    bool chmodded_ = false;
    bool capabilitiesRead_ = false;
    bool dropped_ = false;
    __user_cap_data_struct capabilities_[2] = {};
};

} // namespace TestSupport
