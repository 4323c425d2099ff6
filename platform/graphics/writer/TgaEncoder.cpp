#include "platform/graphics/writer/PictureEncoders.h"

#include <cstdint>

#include "platform/graphics/writer/ByteRows.h"
#include "platform/graphics/writer/FileBytes.h"

namespace GX4 {

namespace {

constexpr std::uint8_t kTrueColour = 2;
// Image descriptor: the low four bits count alpha bits, bit 5 puts row 0 at the top.
constexpr std::uint8_t kTopLeftOrigin = 0x20;
constexpr UINT kLargestSide = 0xFFFF;

}  // namespace

bool EncodeTga(Host::TexelRows& texels, std::vector<std::uint8_t>& file)
{
    ByteRows rows(texels);
    if (rows.Width() > kLargestSide || rows.Height() > kLargestSide)
        return false;
    const bool alpha = rows.HasAlpha();
    const std::size_t pixelBytes = alpha ? 4 : 3;
    std::vector<std::uint8_t> made;
    made.reserve(18 + static_cast<std::size_t>(rows.Width()) * rows.Height() * pixelBytes);
    FileBytes out(made);
    out.Byte(0);  // no image id
    out.Byte(0);  // no colour map
    out.Byte(kTrueColour);
    out.Zeros(5);  // colour map description
    out.U16(0);    // x origin
    out.U16(0);    // y origin
    out.U16(static_cast<std::uint16_t>(rows.Width()));
    out.U16(static_cast<std::uint16_t>(rows.Height()));
    out.Byte(static_cast<std::uint8_t>(pixelBytes * 8));
    out.Byte(static_cast<std::uint8_t>(kTopLeftOrigin | (alpha ? 8 : 0)));
    for (UINT y = 0; y < rows.Height(); ++y) {
        const std::uint8_t* rgba = rows.Row(y);
        for (UINT x = 0; x < rows.Width(); ++x, rgba += 4) {
            const std::uint8_t pixel[4] = {rgba[2], rgba[1], rgba[0], rgba[3]};
            out.Bytes(pixel, pixelBytes);
        }
    }
    file = std::move(made);
    return true;
}

}  // namespace GX4
