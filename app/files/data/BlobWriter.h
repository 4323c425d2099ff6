#pragma once

#include "app/files/LittleEndian.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace GX4 {

// Growing byte array with a write cursor at its end; every number is little-endian. Appends go
// through one capacity check (Extend) and write in place: the storage is sized ahead, at least
// doubling when it grows, and is cut to the bytes written when Bytes() is looked at.
class BlobWriter {
public:
    BlobWriter() = default;
    explicit BlobWriter(std::size_t initialCapacity) { bytes_.reserve(initialCapacity); }

    void WriteU32(std::uint32_t value) { StoreU32(Extend(4), value); }
    void WriteByte(std::uint8_t value) { *Extend(1) = value; }
    void WriteBytes(const void* source, std::size_t n)
    {
        if (n != 0)
            std::memcpy(Extend(n), source, n);
    }

    std::size_t Size() const { return size_; }
    // The bytes written, without cutting the storage to them.
    const std::uint8_t* Data() const { return bytes_.data(); }
    const std::vector<std::uint8_t>& Bytes() const
    {
        bytes_.resize(size_);  // never grows here: only drops the room not yet written
        return bytes_;
    }
    std::vector<std::uint8_t>& Bytes()
    {
        bytes_.resize(size_);
        return bytes_;
    }

private:
    // Room for n more bytes; returns where they go.
    std::uint8_t* Extend(std::size_t n)
    {
        if (bytes_.size() - size_ < n) [[unlikely]]
            bytes_.resize(std::max({size_ + n, 2 * bytes_.size(), bytes_.capacity()}));
        std::uint8_t* at = bytes_.data() + size_;
        size_ += n;
        return at;
    }

    // Sized ahead of the bytes written (size_); mutable so that a const look can cut it.
    mutable std::vector<std::uint8_t> bytes_;
    std::size_t size_ = 0;
};

}  // namespace GX4
