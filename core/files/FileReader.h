#pragma once

#include "core/files/FileApi.h"

#include <cstdint>
#include <string>

namespace GX4 {

// Buffered reader of a loose file through the file API. The 64 KiB buffer sits inside the
// object, so opening a file allocates nothing; reads of 64 KiB or more bypass it.
class FileReader {
public:
    static constexpr std::uint32_t kBufferBytes = 65536;

    FileReader();
    virtual ~FileReader();
    // A copy would close the same handle twice.
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    virtual bool OpenString(const std::string& path);
    // Opens a loose file (an open file is closed first). False for a null path or a missing file.
    virtual bool Open(const char* path);
    // Opens a file by the path as the system spells it (FileApi::OpenSystemRead); an open file
    // is closed first.
    bool OpenSystemPath(const std::string& systemPath);
    virtual void Close();
    // True when all n bytes were delivered; LastCount() tells how many were.
    virtual bool Read(void* destination, std::uint32_t n);
    // Origin 0 start, 1 current, 2 end; the result is the file's new position.
    virtual std::uint32_t Seek(std::int32_t offset, std::int32_t origin);
    virtual std::uint32_t GetSize();
    // The position of the next byte Read hands out.
    virtual std::uint32_t GetPosition();
    // HashBytes of the whole content (descrambled for a member); the position is kept.
    virtual std::uint32_t ComputeHash();

    bool IsOpen() const;
    std::uint32_t LastCount() const { return lastCount_; }

protected:
    // The buffered read itself, never dispatched to a subclass.
    bool ReadBuffered(void* destination, std::uint32_t n);
    void DropBuffer() { buffered_ = consumed_ = 0; }
    // A closed reader counts its buffer as consumed (consumed > buffered): nothing is ahead.
    std::uint32_t BufferedAhead() const { return consumed_ < buffered_ ? buffered_ - consumed_ : 0; }
    // The next n bytes in place when the buffer holds all of them (they count as read, as by
    // ReadBuffered), else null and nothing changes.
    const std::uint8_t* TakeBuffered(std::uint32_t n)
    {
        if (std::uint64_t{consumed_} + n > buffered_)
            return nullptr;
        const std::uint8_t* bytes = buffer_ + consumed_;
        consumed_ += n;
        lastCount_ = n;
        return bytes;
    }

    FileHandle handle_;
    std::uint32_t lastCount_ = 0;

private:
    std::uint32_t buffered_ = 0;
    std::uint32_t consumed_ = kBufferBytes;
    std::uint8_t buffer_[kBufferBytes];
};

}  // namespace GX4
