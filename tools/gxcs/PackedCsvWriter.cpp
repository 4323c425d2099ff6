/*
 * Serialises the rows into a length-prefixed body, compresses it into a buffer sized by
 * CompressBound, and wraps it in a GXCS header. The header carries both the packed and the
 * unpacked length, so a reader knows the inflated size beforehand.
 */
#include "tools/gxcs/PackedCsvWriter.h"

#include "core/files/Compression.h"
#include "tools/bytewriter/ByteWriter.h"

namespace Fixture {

std::vector<std::uint8_t> WritePackedCsv(const CsvRows& rows, std::uint8_t ignoredByte)
{
    ByteWriter body;
    body.U32(static_cast<std::uint32_t>(rows.size()));
    for (const auto& row : rows) {
        body.U32(static_cast<std::uint32_t>(row.size()));
        for (const std::string& cell : row)
            body.String(cell);
    }
    const auto bodyLength = static_cast<std::uint32_t>(body.Size());
    std::vector<std::uint8_t> packed(GX4::CompressBound(bodyLength));
    const std::uint32_t packedLength = GX4::Compress(body.Bytes().data(), bodyLength, packed.data(),
                                                     static_cast<std::uint32_t>(packed.size()));
    // A zero length from Compress means failure; the empty result is what gxcs reports as a write
    // error.
    if (packedLength == 0)
        return {};
    ByteWriter file;
    // The caller's byte is written verbatim after the magic.
    file.Text("GXCS").U8(ignoredByte).U32(packedLength).U32(bodyLength).Bytes(packed.data(), packedLength);
    return file.Bytes();
}

}  // namespace Fixture
