#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "core/files/LittleEndian.h"

namespace Zan {

// Reads values straight out of bytes held in memory. Every read takes its whole size or fails
// and takes nothing: a caller that meets a failure starts over on the stream, whose rules for
// short data then decide the outcome. Used by one thread at a time.
class ByteCursor {
public:
    ByteCursor(const std::uint8_t* data, std::size_t size, std::size_t position)
        : data_(data), size_(size), position_(position) {}

    std::size_t Position() const { return position_; }
    std::size_t Left() const { return size_ - position_; }
    const std::uint8_t* Here() const { return data_ + position_; }

    bool Skip(std::size_t count)
    {
        if (count > Left())
            return false;
        position_ += count;
        return true;
    }

    // Numbers are stored little-endian; anything else is copied as it lies.
    template <class V>
    bool Take(V& out)
    {
        if (sizeof(V) > Left())
            return false;
        if constexpr (std::is_arithmetic_v<V> || std::is_enum_v<V>)
            out = GX4::LoadLittle<V>(data_ + position_);
        else
            std::memcpy(&out, data_ + position_, sizeof(V));
        position_ += sizeof(V);
        return true;
    }

    // A stored bool: one byte, any non-zero value is true.
    bool TakeBool(bool& out)
    {
        if (Left() < 1)
            return false;
        out = data_[position_++] != 0;
        return true;
    }

    // A u32 length and that many bytes, cut at the first NUL, as IFileIO::ReadString reads
    // them. A zero length leaves out as it is (the stream's zero-byte read fails) and still
    // counts as taken.
    bool TakeString(std::string& out)
    {
        if (sizeof(std::uint32_t) > Left())
            return false;
        const std::uint32_t length = GX4::LoadU32(data_ + position_);
        if (length > Left() - sizeof length)
            return false;
        position_ += sizeof length;
        if (length == 0)
            return true;
        const char* text = reinterpret_cast<const char*>(data_ + position_);
        const void* nul = std::memchr(text, 0, length);
        out.assign(text, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : length);
        position_ += length;
        return true;
    }

    // Skips a u32 length and that many bytes.
    bool SkipString()
    {
        std::uint32_t length = 0;
        return Take(length) && Skip(length);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_;
};

}  // namespace Zan
