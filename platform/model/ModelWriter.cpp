/*
 * Serializes values for the model Save functions as little-endian 32-bit words through a
 * FileWriter; each helper keeps writing after a failed write and reports that failure in its
 * result.
 */
#include "platform/model/ModelWriter.h"

#include "core/files/FileWriter.h"
#include "core/files/LittleEndian.h"

#include <cstring>

namespace GX4 {

bool WriteU32(FileWriter& writer, std::uint32_t value)
{
    std::uint8_t bytes[4];
    StoreU32(bytes, value);
    return writer.Write(bytes, sizeof bytes);
}

bool WriteFloats(FileWriter& writer, const float* values, std::size_t count)
{
    bool ok = true;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t bits;
        // The float's bit pattern is copied unchanged, so a value reads back exactly as written.
        std::memcpy(&bits, &values[i], sizeof bits);
        ok = WriteU32(writer, bits) && ok;
    }
    return ok;
}

bool WriteString(FileWriter& writer, const std::string& text)
{
    const bool lengthWritten = WriteU32(writer, static_cast<std::uint32_t>(text.size()));
    return writer.Write(text.data(), static_cast<std::uint32_t>(text.size())) && lengthWritten;
}

}  // namespace GX4
