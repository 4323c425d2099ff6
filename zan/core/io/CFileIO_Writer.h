#pragma once

#include "core/files/FileWriter.h"
#include "zan/core/io/IFileIO.h"

#include <string>

namespace Zan {

// The application's writer: a loose file through the platform's file writer, never the
// archives. The bytes go to "<path>.saving" until a clean Close renames it over the path.
class CFileIO_Writer : public IFileIO {
public:
    ~CFileIO_Writer() override;
    bool Open(const char* path) override;
    bool Read(void* buffer, int count) override;
    // True only when all bytes were written.
    bool Write(const void* buffer, int count) override;
    std::int32_t Seek(std::int32_t offset, int origin) override;
    void Close() override;
    bool QueryHandle(const std::type_info& type, void** out) override;
    // Always 0.
    std::int64_t GetSize() override { return 0; }
    std::int64_t Tell() override;
    bool Flush() override;

private:
    GX4::FileWriter writer_;
    std::string path_;
    bool failed_ = false;
};

}  // namespace Zan
