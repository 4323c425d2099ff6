/*
 * Builds packed bitmap and palette files in memory. Each compresses its payload with Pack, then
 * writes a magic, a format byte and the packed length ahead of the stream through ByteWriter.
 * Image pixels go in exactly as given. The palette payload has a fixed size: 256 16-bit entries
 * then 256 32-bit entries, zero where the vectors are short and cut off past 256.
 */
#include "tools/gxbm/PackedImageWriter.h"

#include "core/files/Compression.h"
#include "tools/bytewriter/ByteWriter.h"

namespace Fixture {

std::vector<std::uint8_t> Pack(const std::vector<std::uint8_t>& bytes)
{
    // The output room is the input plus 1% plus 64 bytes; 10000 input bytes get 10164. The result
    // is then trimmed to the length Compress returns.
    std::vector<std::uint8_t> packed(bytes.size() + bytes.size() / 100 + 64);
    const auto n = GX4::Compress(bytes.data(), static_cast<std::uint32_t>(bytes.size()), packed.data(),
                                 static_cast<std::uint32_t>(packed.size()));
    packed.resize(n);
    return packed;
}

std::vector<std::uint8_t> WritePackedImage(int format, std::int32_t width, std::int32_t height, std::int32_t stride,
                                           const std::vector<std::uint8_t>& pixels)
{
    const auto packed = Pack(pixels);
    ByteWriter out;
    out.Text("GXBM").U8(0).U8(static_cast<std::uint8_t>(format)).I32(width).I32(height).I32(stride);
    out.U32(static_cast<std::uint32_t>(packed.size())).Bytes(packed.data(), packed.size());
    return out.Bytes();
}

std::vector<std::uint8_t> WritePackedPalette(int format, const std::vector<std::uint16_t>& entries16,
                                             const std::vector<std::uint32_t>& entries32)
{
    ByteWriter tables;
    for (std::size_t i = 0; i < 256; ++i)
        tables.U16(i < entries16.size() ? entries16[i] : 0);
    for (std::size_t i = 0; i < 256; ++i)
        tables.U32(i < entries32.size() ? entries32[i] : 0);
    const auto packed = Pack(tables.Bytes());
    ByteWriter out;
    out.Text("GXPA").U8(static_cast<std::uint8_t>(format)).U32(static_cast<std::uint32_t>(packed.size()));
    out.Bytes(packed.data(), packed.size());
    return out.Bytes();
}

}  // namespace Fixture
