#pragma once

#include "zan/core/io/IFileIO.h"
#include "zan/core/io/WholeFileBuffer.h"

namespace Zan {

// The application's writer: a loose file, never the archives. The bytes are held until a clean
// Close writes them as the file whole.
class CFileIO_Writer : public IFileIO {
public:
    ~CFileIO_Writer() override;
    bool Open(const char* path) override;
    bool Read(void* buffer, int count) override;
    // True only when all bytes were written.
    bool Write(const void* buffer, int count) override;
    std::int32_t Seek(std::int32_t offset, int origin) override;
    void Close() override;
    bool Finish() override;
    bool QueryHandle(const std::type_info& type, void** out) override;
    // Always 0.
    std::int64_t GetSize() override { return 0; }
    std::int64_t Tell() override;
    bool Flush() override;

private:
    WholeFileBuffer file_;
};

}  // namespace Zan
