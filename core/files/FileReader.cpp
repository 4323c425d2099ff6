/*
 * Implements the buffered reader: ReadBuffered serves bytes from the in-object buffer, refills it
 * with one 64 KiB read, or bypasses it for large requests, and Seek and GetPosition correct the
 * file API's position by the bytes still buffered ahead. Every open and every seek drops the
 * buffer, so no byte of an earlier file or position is handed out.
 */
#include "core/files/FileReader.h"

#include "core/files/PathHash.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace GX4 {

FileReader::FileReader() : handle_(GetFileApi().InvalidHandle()) {}

FileReader::~FileReader()
{
    FileReader::Close();
}

bool FileReader::OpenString(const std::string& path)
{
    return Open(path.c_str());
}

bool FileReader::Open(const char* path)
{
    if (path == nullptr)
        return false;
    FileReader::Close();
    handle_ = GetFileApi().OpenRead(path);
    DropBuffer();
    return IsOpen();
}

bool FileReader::OpenSystemPath(const std::string& systemPath)
{
    FileReader::Close();
    handle_ = GetFileApi().OpenSystemRead(systemPath.c_str());
    DropBuffer();
    return IsOpen();
}

void FileReader::Close()
{
    FileApi& api = GetFileApi();
    if (api.IsValidHandle(handle_)) {
        api.CloseFile(handle_);
        handle_ = api.InvalidHandle();
    }
}

bool FileReader::IsOpen() const
{
    return GetFileApi().IsValidHandle(handle_);
}

bool FileReader::Read(void* destination, std::uint32_t n)
{
    return ReadBuffered(destination, n);
}

bool FileReader::ReadBuffered(void* destination, std::uint32_t n)
{
    auto* out = static_cast<std::uint8_t*>(destination);
    // Summed in 64 bits so a huge n cannot wrap. A fresh reader (consumed_ 65536, buffered_ 0)
    // always misses here.
    if (std::uint64_t{consumed_} + n <= buffered_) {
        std::memcpy(out, buffer_ + consumed_, n);
        consumed_ += n;
        lastCount_ = n;
        return true;
    }
    // Hand out the k bytes ahead, then fetch r more: 100 ahead and n = 300 give r = 200, served
    // from a whole-buffer refill.
    const std::uint32_t k = BufferedAhead();
    if (k > 0)
        std::memcpy(out, buffer_ + consumed_, k);
    const std::uint32_t r = n - k;
    FileApi& api = GetFileApi();
    if (!api.IsValidHandle(handle_)) {
        DropBuffer();
        lastCount_ = k;
        return false;
    }
    // min clamps a reported count above r.
    if (r >= kBufferBytes) {
        std::uint32_t direct = 0;
        api.ReadBytes(handle_, out + k, r, &direct);
        lastCount_ = std::min(direct, r) + k;
        DropBuffer();
        return lastCount_ == n;
    }
    std::uint32_t refilled = 0;
    api.ReadBytes(handle_, buffer_, kBufferBytes, &refilled);
    buffered_ = std::min(refilled, kBufferBytes);
    // Short file: all that arrived is consumed, so the next read asks the file again.
    if (r > buffered_) {
        std::memcpy(out + k, buffer_, buffered_);
        consumed_ = buffered_;
        lastCount_ = k + buffered_;
        return false;
    }
    std::memcpy(out + k, buffer_, r);
    consumed_ = r;
    lastCount_ = n;
    return true;
}

std::uint32_t FileReader::Seek(std::int32_t offset, std::int32_t origin)
{
    // The file runs ahead of the bytes handed out by those still buffered.
    const std::int64_t ahead = BufferedAhead();
    DropBuffer();
    if (!IsOpen())
        return 0xFFFFFFFFu;
    // The API is ahead by ahead: at logical 10 after a 65536-byte refill it sits at 65536, so
    // Seek(5, 1) moves by 5 - 65526 to 15.
    if (origin == 1)
        return GetFileApi().SeekFile(handle_, static_cast<std::int32_t>(offset - ahead), 1);
    return GetFileApi().SeekFile(handle_, offset, origin);
}

std::uint32_t FileReader::GetSize()
{
    return IsOpen() ? GetFileApi().FileSize(handle_) : 0;
}

std::uint32_t FileReader::GetPosition()
{
    if (!IsOpen())
        return 0;
    return GetFileApi().TellFile(handle_) - BufferedAhead();
}

std::uint32_t FileReader::ComputeHash()
{
    if (!IsOpen())
        return 0;
    const std::uint32_t remembered = GetPosition();
    Seek(0, 0);
    // Hashed piece by piece (the hash goes on from where it stopped), so a large file needs no
    // buffer of its size; bytes the file does not deliver count as zero.
    std::vector<std::uint8_t> piece(kBufferBytes);
    // An empty range gives the starting hash. Read, Seek and GetSize are virtual, so a subclass
    // decides which bytes are hashed.
    std::uint32_t hash = HashBytes(piece.data(), piece.data());
    for (std::uint32_t left = GetSize(); left > 0;) {
        const std::uint32_t n = std::min(left, kBufferBytes);
        std::fill(piece.begin(), piece.end(), std::uint8_t{0});
        Read(piece.data(), n);
        hash = HashBytes(piece.data(), piece.data() + n, hash);
        left -= n;
    }
    Seek(static_cast<std::int32_t>(remembered), 0);
    return hash;
}

}  // namespace GX4
