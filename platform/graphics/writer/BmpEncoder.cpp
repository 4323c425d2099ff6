#include "platform/graphics/writer/PictureEncoders.h"

#include <cstdint>
#include <limits>

#include "platform/graphics/writer/ByteRows.h"
#include "platform/graphics/writer/FileBytes.h"

namespace GX4 {

namespace {

constexpr std::uint32_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;
// The version 4 header adds the channel masks (alpha among them) and a colour space.
constexpr std::uint32_t kV4HeaderBytes = 108;
constexpr std::uint32_t kPlainRgb = 0;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kSrgbSpace = 0x73524742;  // 'sRGB'
constexpr std::size_t kEndPointAndGammaBytes = 36 + 12;

}  // namespace

bool EncodeBmp(Host::TexelRows& texels, std::vector<std::uint8_t>& file)
{
    ByteRows rows(texels);
    const bool alpha = rows.HasAlpha();
    const std::uint64_t pixelBytes = alpha ? 4 : 3;
    // Rows are padded to whole 32-bit words.
    const std::uint64_t rowBytes = (rows.Width() * pixelBytes + 3) / 4 * 4;
    const std::uint64_t imageBytes = rowBytes * rows.Height();
    const std::uint32_t headerBytes = alpha ? kV4HeaderBytes : kInfoHeaderBytes;
    const std::uint64_t fileBytes = kFileHeaderBytes + headerBytes + imageBytes;
    if (fileBytes > std::numeric_limits<std::uint32_t>::max() ||
        rows.Width() > static_cast<UINT>(std::numeric_limits<std::int32_t>::max()) ||
        rows.Height() > static_cast<UINT>(std::numeric_limits<std::int32_t>::max()))
        return false;
    std::vector<std::uint8_t> made;
    made.reserve(fileBytes);
    FileBytes out(made);
    out.Text("BM");
    out.U32(static_cast<std::uint32_t>(fileBytes));
    out.U32(0);  // two reserved words
    out.U32(kFileHeaderBytes + headerBytes);
    out.U32(headerBytes);
    out.U32(rows.Width());
    out.U32(rows.Height());  // positive: the bottom row comes first
    out.U16(1);
    out.U16(static_cast<std::uint16_t>(pixelBytes * 8));
    out.U32(alpha ? kBitFields : kPlainRgb);
    out.U32(static_cast<std::uint32_t>(imageBytes));
    out.Zeros(16);  // resolution, colours used, important colours
    if (alpha) {
        // Masks of the little-endian pixel word B, G, R, A.
        out.U32(0x00FF0000u);
        out.U32(0x0000FF00u);
        out.U32(0x000000FFu);
        out.U32(0xFF000000u);
        out.U32(kSrgbSpace);
        out.Zeros(kEndPointAndGammaBytes);
    }
    for (UINT y = rows.Height(); y-- > 0;) {
        const std::uint8_t* rgba = rows.Row(y);
        for (UINT x = 0; x < rows.Width(); ++x, rgba += 4) {
            const std::uint8_t pixel[4] = {rgba[2], rgba[1], rgba[0], rgba[3]};
            out.Bytes(pixel, pixelBytes);
        }
        out.Zeros(rowBytes - rows.Width() * pixelBytes);
    }
    file = std::move(made);
    return true;
}

}  // namespace GX4
