/*
 * Keeps a byte vector and a position that Seek holds within [0, size]. Reads copy from the
 * position, and writes overwrite or grow the vector there with no gap.
 */
#include "zan/core/io/MemoryFileIO.h"

#include "zan/core/io/QueryHandle.h"

#include <algorithm>
#include <cstring>

namespace Zan {

bool MemoryFileIO::Open(const char*)
{
    position_ = 0;
    return true;
}

bool MemoryFileIO::Read(void* buffer, int count)
{
    if (count <= 0 || buffer == nullptr || position_ >= bytes_.size())
        return false;
    // With 10 bytes and position 8, a 4-byte read copies 2 bytes and returns true; the next read
    // returns false.
    const std::size_t n = std::min(static_cast<std::size_t>(count), bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return true;
}

bool MemoryFileIO::Write(const void* buffer, int count)
{
    if (count <= 0 || buffer == nullptr)
        return false;
    const std::size_t end = position_ + static_cast<std::size_t>(count);
    if (end > bytes_.size())
        bytes_.resize(end);
    std::memcpy(bytes_.data() + position_, buffer, static_cast<std::size_t>(count));
    position_ = end;
    return true;
}

std::int32_t MemoryFileIO::Seek(std::int32_t offset, int origin)
{
    std::int64_t base;
    switch (origin) {
    case 0: base = 0; break;
    case 1: base = static_cast<std::int64_t>(position_); break;
    case 2: base = static_cast<std::int64_t>(bytes_.size()); break;
    default: return -1;
    }
    // Summed in 64 bits, and a target past either end lands on that end: offset -5 from position 3
    // gives 0.
    const std::int64_t target = std::clamp<std::int64_t>(base + offset, 0, static_cast<std::int64_t>(bytes_.size()));
    position_ = static_cast<std::size_t>(target);
    return static_cast<std::int32_t>(target);
}

bool MemoryFileIO::QueryHandle(const std::type_info& type, void** out)
{
    // Exposes the vector itself when type is typeid(std::vector<std::uint8_t>).
    return QueryInnerHandle(bytes_, type, out);
}

}  // namespace Zan
