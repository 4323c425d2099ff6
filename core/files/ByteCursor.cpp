#include "core/files/ByteCursor.h"

#include <cstring>

namespace GX4 {

ByteCursor::ByteCursor(const void* data, std::size_t size)
    : data_(static_cast<const std::uint8_t*>(data)), size_(data == nullptr ? 0 : size)
{
}

bool ByteCursor::Seek(std::size_t position)
{
    if (!ok_ || position > size_) {
        ok_ = false;
        return false;
    }
    position_ = position;
    return true;
}

bool ByteCursor::Skip(std::size_t n)
{
    if (!Has(n))
        return false;
    position_ += n;
    return true;
}

bool ByteCursor::Has(std::uint64_t count, std::uint64_t elementBytes)
{
    if (!ok_)
        return false;
    // Both factors are at most 32 bits wide in every caller's use, but guard the product anyway.
    if (elementBytes != 0 && count > Remaining() / elementBytes) {
        ok_ = false;
        return false;
    }
    return true;
}

bool ByteCursor::Bytes(void* destination, std::size_t n)
{
    if (!Has(n)) {
        if (n != 0)
            std::memset(destination, 0, n);
        return false;
    }
    if (n != 0)
        std::memcpy(destination, data_ + position_, n);
    position_ += n;
    return true;
}

std::uint8_t ByteCursor::U8()
{
    if (!Has(1))
        return 0;
    return data_[position_++];
}

std::uint16_t ByteCursor::U16()
{
    if (!Has(2))
        return 0;
    const auto v = LoadU16(data_ + position_);
    position_ += 2;
    return v;
}

std::uint32_t ByteCursor::U32()
{
    if (!Has(4))
        return 0;
    const auto v = LoadU32(data_ + position_);
    position_ += 4;
    return v;
}

float ByteCursor::F32()
{
    return FloatFromBits(U32());
}

bool ByteCursor::String(std::string& out)
{
    const std::uint32_t length = U32();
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
