/*
 * Writes the header that opens a DDS file for a texture of a given format, size and mip level
 * count. The format's table entry from Host::FindFormat decides between a row pitch and a level
 * size, and kMaskedFormats decides whether the pixel format is written as channel masks or as a
 * four-character code. The header is built in a local array and moved into the caller's array only
 * on success.
 */
#include "platform/graphics/writer/PictureEncoders.h"

#include "host/d3d9/FormatInfo.h"
#include "platform/graphics/image/DdsFile.h"
#include "platform/graphics/writer/FileBytes.h"

namespace GX4 {

namespace {

// Header flags: caps, height, width and pixel format are always there.
constexpr std::uint32_t kRequiredFlags = 0x1 | 0x2 | 0x4 | 0x1000;
constexpr std::uint32_t kPitchFlag = 0x8;
constexpr std::uint32_t kMipCountFlag = 0x20000;
constexpr std::uint32_t kLinearSizeFlag = 0x80000;
constexpr std::uint32_t kPixelFormatBytes = 32;
constexpr std::uint32_t kCapsTexture = 0x1000;
constexpr std::uint32_t kCapsComplex = 0x8;
constexpr std::uint32_t kCapsMipMap = 0x400000;

// Pixel format flags.
constexpr std::uint32_t kAlphaPixels = 0x1;
constexpr std::uint32_t kAlphaOnly = 0x2;
constexpr std::uint32_t kFourCC = 0x4;
constexpr std::uint32_t kRgb = 0x40;
constexpr std::uint32_t kLuminance = 0x20000;

// One row of the mask table: the DDS pixel format flags, bits per pixel and the red, green, blue
// and alpha masks.
struct PixelFormat {
    D3DFORMAT format;
    std::uint32_t flags;
    std::uint32_t bits;
    std::uint32_t masks[4];  // red, green, blue, alpha
};

// Formats that DDS describes by their channel masks. Every other format the device makes is
// named by a four-character code: the DXT codes, or the format's own number.
constexpr PixelFormat kMaskedFormats[] = {
    {D3DFMT_A8R8G8B8, kRgb | kAlphaPixels, 32, {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}},
    {D3DFMT_X8R8G8B8, kRgb, 32, {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0}},
    {D3DFMT_A8B8G8R8, kRgb | kAlphaPixels, 32, {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u}},
    {D3DFMT_X8B8G8R8, kRgb, 32, {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0}},
    {D3DFMT_G16R16, kRgb, 32, {0x0000FFFFu, 0xFFFF0000u, 0, 0}},
    {D3DFMT_A1R5G5B5, kRgb | kAlphaPixels, 16, {0x7C00u, 0x03E0u, 0x001Fu, 0x8000u}},
    {D3DFMT_X1R5G5B5, kRgb, 16, {0x7C00u, 0x03E0u, 0x001Fu, 0}},
    {D3DFMT_R5G6B5, kRgb, 16, {0xF800u, 0x07E0u, 0x001Fu, 0}},
    {D3DFMT_A4R4G4B4, kRgb | kAlphaPixels, 16, {0x0F00u, 0x00F0u, 0x000Fu, 0xF000u}},
    {D3DFMT_X4R4G4B4, kRgb, 16, {0x0F00u, 0x00F0u, 0x000Fu, 0}},
    {D3DFMT_A8, kAlphaOnly, 8, {0, 0, 0, 0xFFu}},
    {D3DFMT_L8, kLuminance, 8, {0xFFu, 0, 0, 0}},
    {D3DFMT_A8L8, kLuminance | kAlphaPixels, 16, {0x00FFu, 0, 0, 0xFF00u}},
    {D3DFMT_L16, kLuminance, 16, {0xFFFFu, 0, 0, 0}},
};

}  // namespace

bool EncodeDdsHeader(D3DFORMAT format, UINT width, UINT height, UINT levels, std::vector<std::uint8_t>& file)
{
    const Host::FormatInfo* info = Host::FindFormat(format);
    // Formats without a table entry, depth-stencil formats and a count of zero levels cannot be
    // written.
    if (info == nullptr || info->depthStencil || levels == 0)
        return false;
    const PixelFormat* masked = nullptr;
    // The table's 14 formats are all distinct, so at most one entry matches.
    for (const PixelFormat& candidate : kMaskedFormats)
        if (candidate.format == format)
            masked = &candidate;
    std::vector<std::uint8_t> made;
    FileBytes out(made);
    out.Bytes(reinterpret_cast<const std::uint8_t*>(kDdsMagic), sizeof kDdsMagic);
    out.U32(kDdsHeaderBytes);
    // For example, a compressed texture of two levels sets the required flags, kLinearSizeFlag and
    // kMipCountFlag; an uncompressed one-level texture sets the required flags and kPitchFlag.
    out.U32(kRequiredFlags | (info->compressed ? kLinearSizeFlag : kPitchFlag) | (levels > 1 ? kMipCountFlag : 0));
    out.U32(height);
    out.U32(width);
    // Compressed: the bytes of level 0; otherwise the bytes of one row.
    out.U32(info->compressed ? static_cast<std::uint32_t>(Host::LevelBytes(*info, width, height))
                             : Host::RowPitch(*info, width));
    out.U32(0);  // depth
    out.U32(levels);
    // Eleven reserved words.
    out.Zeros(11 * 4);
    out.U32(kPixelFormatBytes);
    // Both branches write 28 bytes after the size field, so the pixel format block always takes
    // kPixelFormatBytes.
    if (masked != nullptr) {
        out.U32(masked->flags);
        out.U32(0);
        out.U32(masked->bits);
        for (std::uint32_t mask : masked->masks)
            out.U32(mask);
    } else {
        out.U32(kFourCC);
        // For the DXT formats the D3DFORMAT value is itself the four-character code; for the rest
        // the format's own number is written.
        out.U32(static_cast<std::uint32_t>(format));
        out.Zeros(5 * 4);
    }
    // Only a texture with more than one level is marked complex and mipmapped.
    out.U32(kCapsTexture | (levels > 1 ? kCapsComplex | kCapsMipMap : 0));
    out.Zeros(4 * 4);  // caps 2 to 4, reserved
    file = std::move(made);
    return true;
}

}  // namespace GX4
