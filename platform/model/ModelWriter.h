#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace GX4 {

class FileWriter;

// Little-endian writes of the model Save functions; each is true when every byte was written.
bool WriteU32(FileWriter& writer, std::uint32_t value);
bool WriteFloats(FileWriter& writer, const float* values, std::size_t count);
// A 32-bit length and the bytes.
bool WriteString(FileWriter& writer, const std::string& text);

}  // namespace GX4
