#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/files/LittleEndian.h"

namespace GX4 {

// Little-endian reads over bytes already in memory. Every read is checked against the bytes
// left; the first short read marks the cursor failed and later reads yield zeros, so a loader
// reads a record and tests Ok() once. Counts are tested with Has() before anything is sized
// from them.
class ByteCursor {
public:
    ByteCursor(const void* data, std::size_t size);

    std::size_t Size() const { return size_; }
    std::size_t Position() const { return position_; }
    std::size_t Remaining() const { return size_ - position_; }
    bool Ok() const { return ok_; }
    const std::uint8_t* Data() const { return data_; }

    // Moves to an absolute position; a position beyond the end fails the cursor.
    bool Seek(std::size_t position);
    bool Skip(std::size_t n)
    {
        if (!Has(n))
            return false;
        position_ += n;
        return true;
    }
    // True when count elements of elementBytes each are still present; otherwise fails the cursor.
    // Inline, like the small reads below: record readers call them once per field.
    bool Has(std::uint64_t count, std::uint64_t elementBytes = 1)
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

    bool Bytes(void* destination, std::size_t n);
    std::uint8_t U8() { return Has(1) ? data_[position_++] : 0; }
    std::int8_t I8() { return static_cast<std::int8_t>(U8()); }
    std::uint16_t U16();
    std::uint32_t U32()
    {
        if (!Has(4))
            return 0;
        const auto v = LoadU32(data_ + position_);
        position_ += 4;
        return v;
    }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    float F32();
    // A 32-bit length followed by that many bytes; the length is bounded by the bytes left.
    bool String(std::string& out);
    bool SkipString();
    void Fail() { ok_ = false; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    bool ok_ = true;
};

}  // namespace GX4
