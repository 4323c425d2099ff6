#include "host/d3d9/DxtBlocks.h"

#include <cstring>

namespace Host {

namespace {

constexpr int kTexels = kDxtBlockSide * kDxtBlockSide;

std::uint16_t Word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// A 5:6:5 colour widened to 8 bits a channel by repeating its top bits.
void Expand565(std::uint16_t colour, std::uint8_t* rgb)
{
    const int r = colour >> 11;
    const int g = (colour >> 5) & 0x3F;
    const int b = colour & 0x1F;
    rgb[0] = static_cast<std::uint8_t>(r << 3 | r >> 2);
    rgb[1] = static_cast<std::uint8_t>(g << 2 | g >> 4);
    rgb[2] = static_cast<std::uint8_t>(b << 3 | b >> 2);
}

// The colour half of every DXT block. DXT1 alone switches to three colours and transparent
// black when the first end point is not the greater; the other formats always use four.
void DecodeColours(const std::uint8_t* block, bool dxt1, std::uint8_t* rgba)
{
    const std::uint16_t first = Word(block);
    const std::uint16_t second = Word(block + 2);
    std::uint8_t palette[4][4] = {};
    Expand565(first, palette[0]);
    Expand565(second, palette[1]);
    palette[0][3] = palette[1][3] = 0xFF;
    const bool fourColours = !dxt1 || first > second;
    for (int c = 0; c < 3; ++c) {
        const int a = palette[0][c];
        const int b = palette[1][c];
        if (fourColours) {
            palette[2][c] = static_cast<std::uint8_t>((2 * a + b) / 3);
            palette[3][c] = static_cast<std::uint8_t>((a + 2 * b) / 3);
        } else {
            palette[2][c] = static_cast<std::uint8_t>((a + b) / 2);
        }
    }
    palette[2][3] = 0xFF;
    palette[3][3] = fourColours ? 0xFF : 0x00;
    const std::uint32_t indices = static_cast<std::uint32_t>(Word(block + 4)) | static_cast<std::uint32_t>(Word(block + 6)) << 16;
    for (int texel = 0; texel < kTexels; ++texel)
        std::memcpy(rgba + texel * 4, palette[(indices >> (2 * texel)) & 3], 4);
}

// DXT2 and DXT3: four bits of alpha a texel, lowest nibble first.
void DecodeExplicitAlpha(const std::uint8_t* block, std::uint8_t* rgba)
{
    for (int texel = 0; texel < kTexels; ++texel) {
        const int nibble = (block[texel / 2] >> (4 * (texel % 2))) & 0xF;
        rgba[texel * 4 + 3] = static_cast<std::uint8_t>(nibble * 17);
    }
}

// DXT4 and DXT5: two end points and a 3-bit index a texel. With the first end point the
// greater there are eight steps; otherwise six, plus 0 and 255.
void DecodeInterpolatedAlpha(const std::uint8_t* block, std::uint8_t* rgba)
{
    const int first = block[0];
    const int second = block[1];
    int steps[8] = {first, second};
    if (first > second) {
        for (int i = 1; i < 7; ++i)
            steps[i + 1] = ((7 - i) * first + i * second) / 7;
    } else {
        for (int i = 1; i < 5; ++i)
            steps[i + 1] = ((5 - i) * first + i * second) / 5;
        steps[6] = 0;
        steps[7] = 255;
    }
    std::uint64_t indices = 0;
    for (int i = 0; i < 6; ++i)
        indices |= static_cast<std::uint64_t>(block[2 + i]) << (8 * i);
    for (int texel = 0; texel < kTexels; ++texel)
        rgba[texel * 4 + 3] = static_cast<std::uint8_t>(steps[(indices >> (3 * texel)) & 7]);
}

}  // namespace

void DecodeDxtBlock(D3DFORMAT format, const std::uint8_t* block, std::uint8_t rgba[kDxtBlockSide * kDxtBlockSide * 4])
{
    switch (format) {
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
        DecodeColours(block + 8, false, rgba);
        DecodeExplicitAlpha(block, rgba);
        return;
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        DecodeColours(block + 8, false, rgba);
        DecodeInterpolatedAlpha(block, rgba);
        return;
    default:
        DecodeColours(block, true, rgba);
        return;
    }
}

}  // namespace Host
