#pragma once

#include "host/win32/FileHandles.h"

#include <cstdint>
#include <memory>

namespace Zan {

// Shared ownership of one OS handle; the last owner closes it (the invalid value is never
// closed).
class shared_handle : public std::shared_ptr<void> {
public:
    shared_handle() = default;
    explicit shared_handle(Host::HANDLE handle);

    Host::HANDLE get_handle() const;
    bool is_valid() const;
};

// A file opened with CreateFileA; reads and writes only act on disk files.
class file_handle : public shared_handle {
public:
    file_handle() = default;
    file_handle(const char* path, DWORD desiredAccess, DWORD shareMode, DWORD creationDisposition,
                DWORD flagsAndAttributes);
    virtual ~file_handle() = default;
    file_handle(const file_handle&) = default;
    file_handle& operator=(const file_handle&) = default;

    // Bytes read; 0 on failure or when the handle is not a disk file.
    virtual DWORD Read(void* buffer, DWORD count);
    virtual DWORD Write(const void* buffer, DWORD count);
    virtual std::int64_t Seek(LONG low, LONG high, DWORD method);
    virtual std::int64_t Tell();
    // -1 when the size cannot be obtained.
    virtual std::int64_t GetSize();

private:
    bool IsDiskFile() const;
};

}  // namespace Zan
