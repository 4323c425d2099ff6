/*
 * Converts rows of a locked texture level into R, G, B, A floats. Read walks one row texel by
 * texel. Unpack turns the stored channels into floats in GL pixel-format order, a BGRA format gets
 * red and blue swapped, and Swizzled places each channel by the format's swizzle. Compressed
 * levels go through ReadBlockRow instead. It decodes a whole row of 4x4 blocks into a byte cache
 * and serves the later rows of that block row from it, so rows are cheapest read top to bottom.
 */
#include "host/d3d9/TexelRows.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "host/d3d9/DxtBlocks.h"
#include "host/d3d9/GlHeaders.h"

namespace Host {

namespace {

// Little-endian 16-bit read byte by byte, so the texel pointer needs no alignment.
std::uint16_t Word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

float Half(std::uint16_t half)
{
    const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000u) << 16;
    // The half-float exponent bias is 15 and the float bias is 127, so normal values add 112:
    // 0x3C00 has exponent 15, becomes 127 and mantissa 0, giving 1.0f.
    const std::uint32_t exponent = (half >> 10) & 0x1Fu;
    std::uint32_t mantissa = half & 0x3FFu;
    // An all-ones exponent stays all ones; the shifted mantissa keeps a NaN a NaN and leaves
    // infinity at zero.
    if (exponent == 0x1F)  // infinity or NaN
        return std::bit_cast<float>(sign | 0x7F800000u | mantissa << 13);
    if (exponent != 0)
        return std::bit_cast<float>(sign | (exponent + 112) << 23 | mantissa << 13);
    // Zero or a subnormal: 2^-24 units.
    const float magnitude = static_cast<float>(mantissa) / 16777216.0f;
    // A subnormal carries no implicit bit, so mantissa 1 gives 2^-24 and mantissa 0 gives a signed
    // zero.
    return sign ? -magnitude : magnitude;
}

int ChannelCount(unsigned pixelFormat)
{
    switch (pixelFormat) {
    case GL_RED: return 1;
    case GL_RG: return 2;
    case GL_RGB: return 3;
    // GL_RGBA, GL_BGRA and any other format read four channels.
    default: return 4;
    }
}

// One texel's channels in the order the GL pixel format names them; unread ones keep the
// GL defaults (0, 0, 0, 1).
void Unpack(const FormatInfo& format, const std::uint8_t* texel, float* channel)
{
    const int count = ChannelCount(format.pixelFormat);
    switch (format.pixelType) {
    case GL_UNSIGNED_BYTE:
        for (int i = 0; i < count; ++i)
            channel[i] = texel[i] / 255.0f;
        return;
    case GL_UNSIGNED_SHORT:
        for (int i = 0; i < count; ++i)
            channel[i] = Word(texel + 2 * i) / 65535.0f;
        return;
    case GL_HALF_FLOAT:
        for (int i = 0; i < count; ++i)
            channel[i] = Half(Word(texel + 2 * i));
        return;
    case GL_FLOAT:
        // memcpy rather than a cast keeps the read legal for unaligned texels.
        std::memcpy(channel, texel, sizeof(float) * count);
        return;
    case GL_UNSIGNED_SHORT_5_6_5: {
        // The first channel in the high bits.
        const std::uint16_t word = Word(texel);
        // 0xF800 gives channel 0 = 1 and channels 1 and 2 = 0.
        channel[0] = (word >> 11) / 31.0f;
        channel[1] = ((word >> 5) & 0x3F) / 63.0f;
        channel[2] = (word & 0x1F) / 31.0f;
        return;
    }
    case GL_UNSIGNED_SHORT_1_5_5_5_REV: {
        // The first channel in the low bits.
        const std::uint16_t word = Word(texel);
        channel[0] = (word & 0x1F) / 31.0f;
        channel[1] = ((word >> 5) & 0x1F) / 31.0f;
        channel[2] = ((word >> 10) & 0x1F) / 31.0f;
        // The top bit alone is alpha, so alpha is exactly 0 or 1.
        channel[3] = static_cast<float>(word >> 15);
        return;
    }
    case GL_UNSIGNED_SHORT_4_4_4_4_REV: {
        const std::uint16_t word = Word(texel);
        // Channel i comes from bits 4i to 4i+3, so channel 0 is the low nibble.
        for (int i = 0; i < 4; ++i)
            channel[i] = ((word >> (4 * i)) & 0xF) / 15.0f;
        return;
    }
    default:
        // Other types write nothing, leaving the caller's defaults.
        return;
    }
}

// source 0 means no swizzle, so the channel keeps its own slot; any value not listed reads alpha.
float Swizzled(int source, const float* rgba, int own)
{
    switch (source) {
    case 0: return rgba[own];
    case kSwizzleZero: return 0.0f;
    case GL_ONE: return 1.0f;
    case GL_RED: return rgba[0];
    case GL_GREEN: return rgba[1];
    case GL_BLUE: return rgba[2];
    default: return rgba[3];
    }
}

}  // namespace

bool ReadableTexels(const FormatInfo& format)
{
    if (format.depthStencil)
        return false;
    if (format.compressed)
        return true;
    switch (format.pixelType) {
    case GL_UNSIGNED_BYTE:
    case GL_UNSIGNED_SHORT:
    case GL_HALF_FLOAT:
    case GL_FLOAT:
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV:
        return true;
    default:
        return false;
    }
}

TexelRows::TexelRows(const FormatInfo& format, const void* bits, std::size_t pitch, UINT width, UINT height)
    : format_(format), bits_(static_cast<const std::uint8_t*>(bits)), pitch_(pitch), width_(width), height_(height)
{
}

bool TexelRows::HasAlpha() const
{
    // With an alpha swizzle, alpha counts unless it is forced to one; a zero swizzle counts as
    // alpha.
    if (format_.swizzle[3] != 0)
        return format_.swizzle[3] != GL_ONE;
    return format_.compressed || ChannelCount(format_.pixelFormat) == 4;
}

void TexelRows::Read(UINT y, float* rgba)
{
    if (format_.compressed) {
        ReadBlockRow(y, rgba);
        return;
    }
    const std::uint8_t* texel = bits_ + y * pitch_;
    // For uncompressed formats bytesPerBlock is the size of one texel, and rgba moves on four
    // floats per texel.
    for (UINT x = 0; x < width_; ++x, texel += format_.bytesPerBlock, rgba += 4) {
        float channel[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        Unpack(format_, texel, channel);
        // The swap comes before swizzling, so swizzle sources always index red, green, blue in
        // that order.
        if (format_.pixelFormat == GL_BGRA)
            std::swap(channel[0], channel[2]);
        for (int i = 0; i < 4; ++i)
            rgba[i] = Swizzled(format_.swizzle[i], channel, i);
    }
}

void TexelRows::ReadBlockRow(UINT y, float* rgba)
{
    // decodedBlockRow_ starts at ~0u, so the first call always decodes.
    const UINT blockRow = y / kDxtBlockSide;
    const std::size_t stride = static_cast<std::size_t>(width_) * 4;
    if (blockRow != decodedBlockRow_) {
        const UINT blocksAcross = (width_ + kDxtBlockSide - 1) / kDxtBlockSide;
        // The cache is zeroed so the part of the last block past the level's edge is never read
        // stale.
        blockRows_.assign(stride * kDxtBlockSide, 0);
        // pitch_ is the byte length of one row of blocks, not one texel row.
        const std::uint8_t* block = bits_ + blockRow * pitch_;
        for (UINT bx = 0; bx < blocksAcross; ++bx, block += format_.bytesPerBlock) {
            std::uint8_t texels[kDxtBlockSide * kDxtBlockSide * 4];
            DecodeDxtBlock(format_.format, block, texels);
            // The last blocks of a level whose size is no multiple of 4 hang over its edge.
            const UINT across = std::min<UINT>(kDxtBlockSide, width_ - bx * kDxtBlockSide);
            for (int row = 0; row < kDxtBlockSide; ++row)
                std::memcpy(blockRows_.data() + row * stride + bx * kDxtBlockSide * 4,
                            texels + row * kDxtBlockSide * 4, across * 4);
        }
        decodedBlockRow_ = blockRow;
    }
    // Rows 0 to 3 of a block row share one decode; y = 4 decodes the next block row.
    const std::uint8_t* row = blockRows_.data() + (y % kDxtBlockSide) * stride;
    for (std::size_t i = 0; i < stride; ++i)
        rgba[i] = row[i] / 255.0f;
}

}  // namespace Host
