/*
 * Covers the executable's path, changing the working folder and telling an optical disc from other
 * file systems. The path comes from the /proc/self/exe link, and the drive type from the file
 * system's statfs magic number.
 */
#include "host/os/ModulePath.h"

#include <sys/vfs.h>
#include <unistd.h>

#include <vector>

namespace {

// Super-block magic numbers of the optical-disc file systems.
constexpr long kIso9660Magic = 0x9660;
// These are compared with statfs's f_type.
constexpr long kUdfMagic = 0x15013346;

}  // namespace

std::string GetModuleFilePath()
{
    std::vector<char> buffer(4096);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // A length that fills the whole buffer may be cut short, so it is treated as a failure rather
    // than returned as a partial path.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size())
        return {};
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

BOOL SetCurrentDirectoryA(const char* path)
{
    return chdir(path) == 0;
}

UINT GetDriveTypeA(const char* path)
{
    struct statfs info {};
    if (path == nullptr || statfs(path, &info) != 0)
        return DRIVE_UNKNOWN;
    const long type = static_cast<long>(info.f_type);
    // Any other file system that statfs can examine counts as fixed, network file systems
    // included.
    return (type == kIso9660Magic || type == kUdfMagic) ? DRIVE_CDROM : DRIVE_FIXED;
}
