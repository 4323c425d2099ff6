#pragma once

// Appends the fields of a file being written to a byte array: numbers little-endian, text
// without its terminator. One thread at a time.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/files/LittleEndian.h"

namespace GX4 {

class FileBytes {
public:
    explicit FileBytes(std::vector<std::uint8_t>& file) : file_(file) {}

    void Byte(std::uint8_t value) { file_.push_back(value); }
    void U16(std::uint16_t value) { StoreU16(Extend(2), value); }
    void U32(std::uint32_t value) { StoreU32(Extend(4), value); }
    void F32(float value) { StoreLittle(Extend(4), value); }
    void Zeros(std::size_t count) { file_.resize(file_.size() + count, 0); }
    void Text(std::string_view text) { Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()); }
    void Bytes(const std::uint8_t* bytes, std::size_t count)
    {
        if (count != 0)
            std::memcpy(Extend(count), bytes, count);
    }

private:
    std::uint8_t* Extend(std::size_t count)
    {
        file_.resize(file_.size() + count);
        return file_.data() + file_.size() - count;
    }

    std::vector<std::uint8_t>& file_;
};

}  // namespace GX4
