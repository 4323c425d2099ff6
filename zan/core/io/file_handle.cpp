/*
 * Wraps Win32 file handles in shared ownership. shared_handle stores the handle as a
 * shared_ptr<void> whose deleter closes it. file_handle opens the handle with CreateFileA and
 * forwards reads, writes, seeks and size queries, checking each read and write against the disk
 * file type.
 */
#include "zan/core/io/file_handle.h"

namespace Zan {

shared_handle::shared_handle(Host::HANDLE handle)
    : std::shared_ptr<void>(reinterpret_cast<void*>(handle), [](void* raw) {
          const auto value = reinterpret_cast<Host::HANDLE>(raw);
          // CreateFileA reports failure as INVALID_HANDLE_VALUE, which is skipped here.
          if (value != Host::INVALID_HANDLE_VALUE)
              Host::CloseHandle(value);
      })
{
}

Host::HANDLE shared_handle::get_handle() const
{
    // An empty pointer reads as INVALID_HANDLE_VALUE, so default-made handles are invalid.
    return *this ? reinterpret_cast<Host::HANDLE>(get()) : Host::INVALID_HANDLE_VALUE;
}

bool shared_handle::is_valid() const
{
    const Host::HANDLE handle = get_handle();
    return handle != 0 && handle != Host::INVALID_HANDLE_VALUE;
}

file_handle::file_handle(const char* path, DWORD desiredAccess, DWORD shareMode, DWORD creationDisposition,
                         DWORD flagsAndAttributes)
    : shared_handle(Host::CreateFileA(path, desiredAccess, shareMode, nullptr, creationDisposition,
                                      flagsAndAttributes, 0))
{
}

bool file_handle::IsDiskFile() const
{
    return is_valid() && Host::GetFileType(get_handle()) == Host::FILE_TYPE_DISK;
}

DWORD file_handle::Read(void* buffer, DWORD count)
{
    DWORD done = 0;
    if (!IsDiskFile() || !Host::ReadFile(get_handle(), buffer, count, &done, nullptr))
        return 0;
    return done;
}

DWORD file_handle::Write(const void* buffer, DWORD count)
{
    DWORD done = 0;
    if (!IsDiskFile() || !Host::WriteFile(get_handle(), buffer, count, &done, nullptr))
        return 0;
    return done;
}

std::int64_t file_handle::Seek(LONG low, LONG high, DWORD method)
{
    LONG highHalf = high;
    const DWORD lowHalf = Host::SetFilePointer(get_handle(), low, &highHalf, method);
    // A low half equal to INVALID_SET_FILE_POINTER is taken as failure.
    if (lowHalf == Host::INVALID_SET_FILE_POINTER)
        return -1;
    // The halves join as high << 32 | low: high 1 and low 0x10 give 0x100000010.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(highHalf)) << 32) | lowHalf);
}

std::int64_t file_handle::Tell()
{
    return Seek(0, 0, Host::FILE_CURRENT);
}

std::int64_t file_handle::GetSize()
{
    std::int64_t size = 0;
    if (!Host::GetFileSizeEx(get_handle(), &size))
        return -1;
    return size;
}

}  // namespace Zan
