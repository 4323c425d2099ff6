#pragma once

#include <cstdint>
#include <vector>

namespace NetTest {

// Writes datagrams field by field at explicit offsets, independently of the transport's own
// builders, so tests can state layouts and make malformed ones.
class DatagramCrafter {
public:
    DatagramCrafter(std::uint8_t kind, std::size_t size) : bytes_(size, 0)
    {
        if (size > 0) bytes_[0] = kind;
    }
    DatagramCrafter& U8(std::size_t at, std::uint8_t v)
    {
        bytes_.at(at) = v;
        return *this;
    }
    DatagramCrafter& U16(std::size_t at, std::uint16_t v)
    {
        return U8(at, static_cast<std::uint8_t>(v)).U8(at + 1, static_cast<std::uint8_t>(v >> 8));
    }
    DatagramCrafter& U32(std::size_t at, std::uint32_t v)
    {
        return U16(at, static_cast<std::uint16_t>(v)).U16(at + 2, static_cast<std::uint16_t>(v >> 16));
    }
    // IPv4 endpoint record: family 2 little-endian, port and address big-endian, zeros after.
    DatagramCrafter& U64(std::size_t at, std::uint64_t v)
    {
        return U32(at, static_cast<std::uint32_t>(v)).U32(at + 4, static_cast<std::uint32_t>(v >> 32));
    }
    DatagramCrafter& Endpoint(std::size_t at, std::uint32_t address, std::uint16_t port)
    {
        U16(at, 2);
        U8(at + 2, static_cast<std::uint8_t>(port >> 8)).U8(at + 3, static_cast<std::uint8_t>(port));
        for (int i = 0; i < 4; ++i) U8(at + 4 + i, static_cast<std::uint8_t>(address >> (24 - 8 * i)));
        return *this;
    }
    DatagramCrafter& Bytes(std::size_t at, const std::uint8_t* data, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) U8(at + i, data[i]);
        return *this;
    }
    std::vector<std::uint8_t> Done() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace NetTest
