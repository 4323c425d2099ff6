/*
 * Holds the single table of Direct3D formats this layer supports, together with the size
 * arithmetic built on it. FindFormat scans the table in order and returns a pointer into the
 * static table. RowPitch, RowCount and LevelBytes turn a width and height into bytes, counting 4 x
 * 4 blocks instead of pixels for compressed formats.
 */
#include "host/d3d9/FormatInfo.h"

#include "host/d3d9/GlHeaders.h"

namespace Host {

namespace {

// Swizzle sources are GL_ONE and the red and green channels. kZero is needed because a 0 entry in
// the table means the channel is left as GL fills it.
constexpr int kOne = GL_ONE;
constexpr int kZero = kSwizzleZero;
constexpr int kRed = GL_RED;
constexpr int kGreen = GL_GREEN;

// The columns follow FormatInfo: format, bytes per pixel or block, compressed, depth-stencil, GL
// internal format, pixel format, pixel type, swizzle. X formats force alpha to 1. Luminance and
// alpha formats spread their red and green channels through the swizzle. DXT2 and DXT4 share the
// GL formats of DXT3 and DXT5, and compressed rows carry 0 for pixel format and type. Every depth
// format, D16 and D32 included, is held as 24-bit depth with 8-bit stencil.
const FormatInfo kFormats[] = {
    // A8R8G8B8 is B, G, R, A in memory.
    {D3DFMT_A8R8G8B8, 4, false, false, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {}},
    {D3DFMT_X8R8G8B8, 4, false, false, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {0, 0, 0, kOne}},
    {D3DFMT_A8B8G8R8, 4, false, false, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {}},
    {D3DFMT_X8B8G8R8, 4, false, false, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {0, 0, 0, kOne}},
    {D3DFMT_A1R5G5B5, 2, false, false, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {}},
    {D3DFMT_X1R5G5B5, 2, false, false, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {0, 0, 0, kOne}},
    {D3DFMT_R5G6B5, 2, false, false, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {}},
    {D3DFMT_A4R4G4B4, 2, false, false, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {}},
    {D3DFMT_X4R4G4B4, 2, false, false, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {0, 0, 0, kOne}},
    {D3DFMT_A8, 1, false, false, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {kZero, kZero, kZero, kRed}},
    {D3DFMT_L8, 1, false, false, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {kRed, kRed, kRed, kOne}},
    {D3DFMT_A8L8, 2, false, false, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {kRed, kRed, kRed, kGreen}},
    {D3DFMT_L16, 2, false, false, GL_R16, GL_RED, GL_UNSIGNED_SHORT, {kRed, kRed, kRed, kOne}},
    {D3DFMT_G16R16, 4, false, false, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, {0, 0, kOne, kOne}},
    {D3DFMT_A16B16G16R16, 8, false, false, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, {}},
    {D3DFMT_R16F, 2, false, false, GL_R16F, GL_RED, GL_HALF_FLOAT, {0, kOne, kOne, kOne}},
    {D3DFMT_G16R16F, 4, false, false, GL_RG16F, GL_RG, GL_HALF_FLOAT, {0, 0, kOne, kOne}},
    {D3DFMT_A16B16G16R16F, 8, false, false, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, {}},
    {D3DFMT_R32F, 4, false, false, GL_R32F, GL_RED, GL_FLOAT, {0, kOne, kOne, kOne}},
    {D3DFMT_G32R32F, 8, false, false, GL_RG32F, GL_RG, GL_FLOAT, {0, 0, kOne, kOne}},
    {D3DFMT_A32B32G32R32F, 16, false, false, GL_RGBA32F, GL_RGBA, GL_FLOAT, {}},
    {D3DFMT_DXT1, 8, true, false, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, {}},
    {D3DFMT_DXT2, 16, true, false, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {}},
    {D3DFMT_DXT3, 16, true, false, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {}},
    {D3DFMT_DXT4, 16, true, false, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {}},
    {D3DFMT_DXT5, 16, true, false, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {}},
    {D3DFMT_D24S8, 4, false, true, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, {}},
    {D3DFMT_D24X8, 4, false, true, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, {}},
    {D3DFMT_D16, 2, false, true, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, {}},
    {D3DFMT_D32, 4, false, true, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, {}},
};

}  // namespace

const FormatInfo* FindFormat(D3DFORMAT format)
{
    // The first matching entry wins; an unlisted format, D3DFMT_UNKNOWN among them, returns null.
    for (const FormatInfo& info : kFormats) {
        if (info.format == format) {
            return &info;
        }
    }
    return nullptr;
}

UINT RowPitch(const FormatInfo& info, UINT width)
{
    // Compressed widths round up to whole blocks. A DXT1 level 10 texels wide is 3 blocks, or 24
    // bytes a row, while 10 pixels of A8R8G8B8 take 40 bytes.
    return info.compressed ? ((width + 3) / 4) * info.bytesPerBlock : width * info.bytesPerBlock;
}

UINT RowCount(const FormatInfo& info, UINT height)
{
    // Compressed heights round up too: 10 texel rows make 3 block rows, and a 1 x 1 mip still
    // takes one block row.
    return info.compressed ? (height + 3) / 4 : height;
}

std::size_t LevelBytes(const FormatInfo& info, UINT width, UINT height)
{
    // The pitch is widened to size_t before multiplying by the rows. For example, DXT5 at 256 x
    // 256 gives 64 blocks x 16 = 1024 bytes a row, times 64 rows = 65536 bytes.
    return static_cast<std::size_t>(RowPitch(info, width)) * RowCount(info, height);
}

}  // namespace Host
