/*
 * Writes loose files through a C stdio stream: Open maps a script-visible path to a disk path and
 * opens it, Write reports all or nothing through LastCount, and Seek and GetPosition give
 * 0xFFFFFFFF for a closed writer.
 */
#include "core/files/FileWriter.h"

#include "host/text/LoosePath.h"

namespace GX4 {

FileWriter::FileWriter() = default;

FileWriter::~FileWriter()
{
    FileWriter::Close();
}

bool FileWriter::OpenString(const std::string& path)
{
    return Open(path.c_str());
}

bool FileWriter::Open(const char* path)
{
    if (path == nullptr)
        return false;
    FileWriter::Close();
    // A name that maps to no disk path is a failed write, not a file spelt some other way.
    const std::optional<std::string> disk = Host::MapLoosePath(path);
    if (!disk)
        return false;
    stream_ = std::fopen(disk->c_str(), "wb");
    return stream_ != nullptr;
}

void FileWriter::Close()
{
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
}

bool FileWriter::Write(const void* source, std::uint32_t n)
{
    // Zero bytes succeed even on a closed writer or with a null source.
    if (n == 0) {
        lastCount_ = 0;
        return true;
    }
    if (stream_ == nullptr || source == nullptr) {
        lastCount_ = 0;
        return false;
    }
    // One element of n bytes: all or nothing.
    lastCount_ = std::fwrite(source, n, 1, stream_) == 1 ? n : 0;
    return lastCount_ == n;
}

bool FileWriter::Flush()
{
    // ferror also catches a failed earlier write, since the stream's error flag stays set.
    return stream_ != nullptr && std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
}

std::uint32_t FileWriter::Seek(std::int32_t offset, std::int32_t origin)
{
    if (stream_ == nullptr)
        return 0xFFFFFFFFu;
    // An unknown origin seeks nowhere and just reports the current position; fseek's own result is
    // not checked.
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence >= 0)
        std::fseek(stream_, offset, whence);
    return GetPosition();
}

std::uint32_t FileWriter::GetPosition()
{
    // ftell's -1 on failure also becomes 0xFFFFFFFF.
    return stream_ != nullptr ? static_cast<std::uint32_t>(std::ftell(stream_)) : 0xFFFFFFFFu;
}

}  // namespace GX4
