#pragma once

#include "app/files/LittleEndian.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace GX4 {

// Growing byte array with a write cursor at its end; every number is little-endian.
class BlobWriter {
public:
    BlobWriter() = default;
    explicit BlobWriter(std::size_t initialCapacity) { bytes_.reserve(initialCapacity); }

    void WriteU32(std::uint32_t value)
    {
        std::uint8_t bytes[4];
        StoreU32(bytes, value);
        WriteBytes(bytes, 4);
    }
    void WriteByte(std::uint8_t value) { bytes_.push_back(value); }
    void WriteBytes(const void* source, std::size_t n)
    {
        if (n == 0)
            return;
        const std::size_t at = bytes_.size();
        bytes_.resize(at + n);
        std::memcpy(bytes_.data() + at, source, n);
    }

    std::size_t Size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::vector<std::uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace GX4
