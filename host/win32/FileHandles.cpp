/*
 * Win32 file calls over POSIX descriptors: a HANDLE is the descriptor itself, paths go through
 * MapLoosePath first, and any unmappable path or failing call gives the Win32 failure value rather
 * than an error code.
 */
#include "host/win32/FileHandles.h"

#include "host/text/LoosePath.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Host {
namespace {

int Descriptor(HANDLE handle)
{
    // Values outside 0 to the int maximum become -1, so every call that takes a handle fails on
    // them instead of truncating to some other descriptor.
    return handle >= 0 && handle <= 0x7FFFFFFF ? static_cast<int>(handle) : -1;
}

}  // namespace

HANDLE CreateFileA(const char* path, DWORD desiredAccess, DWORD, void*, DWORD creationDisposition, DWORD, HANDLE)
{
    if (path == nullptr || *path == '\0')
        return INVALID_HANDLE_VALUE;
    // O_CLOEXEC keeps the descriptor from passing into programs started by exec.
    int flags = O_CLOEXEC;
    const bool reading = (desiredAccess & GENERIC_READ) != 0;
    const bool writing = (desiredAccess & GENERIC_WRITE) != 0;
    if (reading && writing)
        flags |= O_RDWR;
    else if (writing)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    // Only CREATE_ALWAYS, which creates or empties the file, and OPEN_EXISTING, which adds no flag
    // so a missing file fails, are accepted.
    if (creationDisposition == CREATE_ALWAYS)
        flags |= O_CREAT | O_TRUNC;
    else if (creationDisposition != OPEN_EXISTING)
        return INVALID_HANDLE_VALUE;
    const std::optional<std::string> diskPath = MapLoosePath(path);
    if (!diskPath)
        return INVALID_HANDLE_VALUE;
    int fd;
    do {
        // Mode 0666 applies only when the file is created, less the process umask; an interrupted
        // open is retried.
        fd = ::open(diskPath->c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? INVALID_HANDLE_VALUE : static_cast<HANDLE>(fd);
}

BOOL CloseHandle(HANDLE handle)
{
    const int fd = Descriptor(handle);
    return fd >= 0 && ::close(fd) == 0 ? TRUE : FALSE;
}

DWORD GetFileType(HANDLE handle)
{
    struct stat st;
    const int fd = Descriptor(handle);
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return FILE_TYPE_UNKNOWN;
    // Only regular files count as disk files; pipes, terminals and the rest are unknown.
    return S_ISREG(st.st_mode) ? FILE_TYPE_DISK : FILE_TYPE_UNKNOWN;
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD count, DWORD* bytesRead, void*)
{
    if (bytesRead)
        *bytesRead = 0;
    const int fd = Descriptor(handle);
    // A null buffer is accepted only for a zero count.
    if (fd < 0 || (buffer == nullptr && count > 0))
        return FALSE;
    auto* out = static_cast<unsigned char*>(buffer);
    DWORD done = 0;
    // Short reads repeat until count bytes or end of file, so TRUE with fewer bytes than asked
    // means the end was reached.
    while (done < count) {
        const ssize_t n = ::read(fd, out + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // On an error the bytes already read are still reported.
            if (bytesRead)
                *bytesRead = done;
            return FALSE;
        }
        if (n == 0)
            break;
        done += static_cast<DWORD>(n);
    }
    if (bytesRead)
        *bytesRead = done;
    return TRUE;
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD count, DWORD* bytesWritten, void*)
{
    if (bytesWritten)
        *bytesWritten = 0;
    const int fd = Descriptor(handle);
    if (fd < 0 || (buffer == nullptr && count > 0))
        return FALSE;
    const auto* in = static_cast<const unsigned char*>(buffer);
    DWORD done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, in + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure, since retrying it could loop forever.
        if (n <= 0) {
            if (bytesWritten)
                *bytesWritten = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (bytesWritten)
        *bytesWritten = done;
    return TRUE;
}

DWORD SetFilePointer(HANDLE handle, LONG distanceLow, LONG* distanceHigh, DWORD moveMethod)
{
    const int fd = Descriptor(handle);
    if (fd < 0)
        return INVALID_SET_FILE_POINTER;
    // Without a high part the low value is sign-extended; with one, the low value is unsigned:
    // high 1, low 0 gives 4294967296, and high 0, low -1 gives 4294967295.
    std::int64_t distance = distanceLow;
    if (distanceHigh)
        distance = static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceHigh)) << 32) |
                                             static_cast<std::uint32_t>(distanceLow));
    int whence;
    switch (moveMethod) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: return INVALID_SET_FILE_POINTER;
    }
    const off_t position = ::lseek(fd, static_cast<off_t>(distance), whence);
    if (position < 0)
        return INVALID_SET_FILE_POINTER;
    // The new position is split back: its upper 32 bits go to the high part and its lower 32 bits
    // are returned.
    if (distanceHigh)
        *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(position) >> 32);
    return static_cast<DWORD>(static_cast<std::uint64_t>(position));
}

BOOL GetFileSizeEx(HANDLE handle, std::int64_t* size)
{
    struct stat st;
    const int fd = Descriptor(handle);
    if (fd < 0 || size == nullptr || ::fstat(fd, &st) != 0)
        return FALSE;
    *size = static_cast<std::int64_t>(st.st_size);
    return TRUE;
}

BOOL MoveFileExA(const char* existing, const char* target, DWORD flags)
{
    if (existing == nullptr || target == nullptr)
        return FALSE;
    const std::optional<std::string> from = MapLoosePath(existing);
    const std::optional<std::string> to = MapLoosePath(target);
    if (!from || !to)
        return FALSE;
    // rename replaces an existing target, so without MOVEFILE_REPLACE_EXISTING any name already at
    // the target makes the move fail before renaming.
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) {
        struct stat st;
        if (::stat(to->c_str(), &st) == 0)
            return FALSE;
    }
    return std::rename(from->c_str(), to->c_str()) == 0 ? TRUE : FALSE;
}

BOOL DeleteFileA(const char* path)
{
    if (path == nullptr)
        return FALSE;
    const std::optional<std::string> disk = MapLoosePath(path);
    // unlink removes only the name; it fails on a folder.
    return disk && ::unlink(disk->c_str()) == 0 ? TRUE : FALSE;
}

}  // namespace Host
