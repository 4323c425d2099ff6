#pragma once

#include "core/files/LittleEndian.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace GX4 {

// Read cursor over bytes it does not own. Fixed-size reads past the end give zero bytes, so
// truncated data reads as zeros and a zero tag ends every open container. Variable-length reads
// are never served beyond the bytes present. Any read that asked for more than was left is
// remembered (Overran), so that a reader can tell data that ended from data that was cut.
class BlobReader {
public:
    BlobReader(const void* data, std::size_t size) : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}

    std::uint32_t ReadU32()
    {
        if (Remaining() >= 4) [[likely]] {
            const std::uint32_t value = LoadU32(data_ + position_);
            position_ += 4;
            return value;
        }
        std::uint8_t bytes[4] = {};
        ReadPadded(bytes, 4);
        return LoadU32(bytes);
    }
    std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }
    std::uint8_t ReadByte()
    {
        if (position_ < size_)
            return data_[position_++];
        overran_ = true;
        return 0;
    }
    float ReadFloat() { return FloatFromBits(ReadU32()); }

    // The next n bytes, or an empty view and the cursor at the end when fewer are left.
    std::string_view ReadBytes(std::size_t n)
    {
        if (n > Remaining()) {
            overran_ = true;
            EndData();
            return {};
        }
        const std::string_view bytes(reinterpret_cast<const char*>(data_ + position_), n);
        position_ += n;
        return bytes;
    }

    // A u32 length and that many bytes; false (and the cursor at the end) when they are not all there.
    bool ReadCounted(std::string_view& bytes)
    {
        const std::uint32_t length = ReadU32();
        bytes = ReadBytes(length);
        return bytes.size() == length;
    }

    std::size_t Remaining() const { return size_ - position_; }
    std::size_t Size() const { return size_; }
    // True once a read asked for bytes past the end.
    bool Overran() const { return overran_; }
    std::size_t Position() const { return position_; }
    // Treats everything after the cursor as missing: used when the data cannot be trusted further.
    void EndData() { position_ = size_; }

private:
    // For a read of n bytes when fewer are left.
    void ReadPadded(std::uint8_t* destination, std::size_t n)
    {
        const std::size_t available = n < Remaining() ? n : Remaining();
        overran_ = true;
        if (available != 0)
            std::memcpy(destination, data_ + position_, available);
        position_ += available;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    bool overran_ = false;
};

}  // namespace GX4
