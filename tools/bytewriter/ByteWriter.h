/*
 * Declares an append-only little-endian buffer in which every writing method returns the writer,
 * so calls chain. Wider values are built from U8 through U16 and U32, and PutU32At can later
 * overwrite a word whose value was not known when it was written.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Fixture {

// Appends little-endian values to a byte buffer; the fixture writers build files with it.
class ByteWriter {
public:
    ByteWriter& U8(std::uint8_t v)
    {
        bytes_.push_back(v);
        return *this;
    }
    // Low byte first. U32 is two U16 calls, low half first, so 0x11223344 becomes 44 33 22 11.
    ByteWriter& U16(std::uint16_t v) { return U8(static_cast<std::uint8_t>(v)).U8(static_cast<std::uint8_t>(v >> 8)); }
    ByteWriter& U32(std::uint32_t v) { return U16(static_cast<std::uint16_t>(v)).U16(static_cast<std::uint16_t>(v >> 16)); }
    // Keeps the two's-complement bits, so -1 becomes FF FF FF FF.
    ByteWriter& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
    ByteWriter& F32(float v)
    {
        std::uint32_t bits;
        // memcpy copies the float's bit pattern into an integer without breaking aliasing rules.
        std::memcpy(&bits, &v, sizeof bits);
        return U32(bits);
    }
    ByteWriter& Bytes(const void* data, std::size_t n)
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + n);
        return *this;
    }
    ByteWriter& Text(const std::string& s) { return Bytes(s.data(), s.size()); }
    // A 32-bit length and the bytes, no terminator.
    ByteWriter& String(const std::string& s) { return U32(static_cast<std::uint32_t>(s.size())).Text(s); }
    ByteWriter& Zeros(std::size_t n)
    {
        bytes_.insert(bytes_.end(), n, 0);
        return *this;
    }
    ByteWriter& Floats(const float* values, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            F32(values[i]);
        return *this;
    }

    std::size_t Size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::vector<std::uint8_t>& Bytes() { return bytes_; }
    // Patches four bytes already written, such as a count or offset known only later. offset + 4
    // must not exceed Size(), because operator[] does no checking.
    void PutU32At(std::size_t offset, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes_[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// Writes bytes to a file on disk; false when it cannot be written.
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace Fixture
