#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace GX4 {

// Writes a loose file ("wb": created or emptied).
class FileWriter {
public:
    FileWriter();
    virtual ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    virtual bool OpenString(const std::string& path);
    // Script-visible path (code page 932, '\' or '/'); an open file is closed first.
    virtual bool Open(const char* path);
    virtual void Close();
    // True when all n bytes were written (0 bytes: true).
    virtual bool Write(const void* source, std::uint32_t n);
    // Origin 0 start, 1 current, 2 end; the new position (low 32 bits).
    virtual std::uint32_t Seek(std::int32_t offset, std::int32_t origin);
    virtual std::uint32_t GetPosition();
    // Pushes buffered bytes to the file; false when that or an earlier write of the stream failed.
    virtual bool Flush();

    bool IsOpen() const { return stream_ != nullptr; }
    std::uint32_t LastCount() const { return lastCount_; }

private:
    std::FILE* stream_ = nullptr;
    std::uint32_t lastCount_ = 0;
};

}  // namespace GX4
