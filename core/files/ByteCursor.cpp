/*
 * Implements ByteCursor's out-of-line reads; each checks the bytes left through Has() before
 * touching data, so a short read fails the cursor and yields zeros or an empty string.
 */
#include "core/files/ByteCursor.h"

#include <cstring>

namespace GX4 {

ByteCursor::ByteCursor(const void* data, std::size_t size)
    : data_(static_cast<const std::uint8_t*>(data)), size_(data == nullptr ? 0 : size)
{
}

bool ByteCursor::Seek(std::size_t position)
{
    // Seeking to exactly size_ is allowed: it is the end position.
    if (!ok_ || position > size_) {
        ok_ = false;
        return false;
    }
    position_ = position;
    return true;
}

bool ByteCursor::Bytes(void* destination, std::size_t n)
{
    if (!Has(n)) {
        // A short read zero-fills the destination, so callers never see stale bytes.
        if (n != 0)
            std::memset(destination, 0, n);
        return false;
    }
    if (n != 0)
        std::memcpy(destination, data_ + position_, n);
    position_ += n;
    return true;
}

std::uint16_t ByteCursor::U16()
{
    if (!Has(2))
        return 0;
    const auto v = LoadU16(data_ + position_);
    position_ += 2;
    return v;
}

float ByteCursor::F32()
{
    return FloatFromBits(U32());
}

bool ByteCursor::String(std::string& out)
{
    const std::uint32_t length = U32();
    // When U32() failed, the cursor is already failed, so Has(0) is false too.
    if (!Has(length)) {
        out.clear();
        return false;
    }
    out.assign(reinterpret_cast<const char*>(data_ + position_), length);
    position_ += length;
    return true;
}

bool ByteCursor::SkipString()
{
    return Skip(U32()) && ok_;
}

}  // namespace GX4
