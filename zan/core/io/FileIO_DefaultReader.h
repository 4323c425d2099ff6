#pragma once

#include "zan/core/io/IFileIO.h"
#include "zan/core/io/file_handle.h"

namespace Zan {

// Reads a disk file through its own handle; what the library uses when no reader factory is
// installed.
class FileIO_DefaultReader : public IFileIO {
public:
    bool Open(const char* path) override;
    bool Read(void* buffer, int count) override;
    bool Write(const void* buffer, int count) override;
    std::int32_t Seek(std::int32_t offset, int origin) override;
    void Close() override;
    bool QueryHandle(const std::type_info& type, void** out) override;
    std::int64_t GetSize() override;
    std::int64_t Tell() override { return handle_.Tell(); }
    bool Flush() override { return false; }

private:
    file_handle handle_;
};

}  // namespace Zan
