#pragma once

#include "zan/core/io/IFileIO.h"
#include "zan/core/io/WholeFileBuffer.h"

namespace Zan {

// Writes a disk file through its own handle; what the library uses when no writer factory is
// installed. The bytes are held until a clean Close writes them as the file whole.
class FileIO_DefaultWriter : public IFileIO {
public:
    ~FileIO_DefaultWriter() override;
    bool Open(const char* path) override;
    bool Read(void* buffer, int count) override;
    // True only when all bytes were written.
    bool Write(const void* buffer, int count) override;
    std::int32_t Seek(std::int32_t offset, int origin) override;
    void Close() override;
    bool Finish() override;
    bool QueryHandle(const std::type_info& type, void** out) override;
    std::int64_t GetSize() override;
    std::int64_t Tell() override { return file_.Tell(); }
    bool Flush() override;

private:
    WholeFileBuffer file_;
};

}  // namespace Zan
