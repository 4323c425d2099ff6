#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace GX4 {

// A decoded picture. format: 8 (palette index), 16 (A1R5G5B5), 24 (only from packed bitmaps:
// four bytes a pixel, laid out as 32) or 32 (A8R8G8B8, bytes blue, green, red, alpha).
// On entry to a decoder format holds the requested format (0 = as stored).
struct Image {
    std::uint8_t format = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;  // pixels per row of the buffer
    std::vector<std::uint8_t> pixels;  // stride x height pixels, first row at the top
    // The file holds palette indices. Decoded to another format (no palette was given), the
    // colours are the file's own, which a palette given to another load would change.
    bool indexedSource = false;

    static void Free(Image& image);
};

// Bytes one pixel of a format takes in the pixel buffer; 0 for a format no decoder makes.
std::size_t BytesPerPixel(int format);

// The 256 colours of an 8-bit image. format (16 or 32) is the caller's choice of table for
// the upload; decoders fill both tables and leave it alone.
struct Palette {
    std::uint8_t format = 32;
    std::array<std::uint16_t, 256> entries16{};
    std::array<std::uint32_t, 256> entries32{};
};

inline constexpr std::size_t kPaletteEntries = 256;
inline constexpr std::size_t kPackedPaletteBytes = kPaletteEntries * 2 + kPaletteEntries * 4;

// Colour conversions shared by the palette and BMP paths.
inline std::uint16_t ToA1R5G5B5(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return static_cast<std::uint16_t>(0x8000u | (r & 0xF8u) << 7 | (g & 0xF8u) << 2 | b >> 3);
}

inline std::uint32_t ToA8R8G8B8(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return 0xFF000000u | static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
}

// Largest pixel buffer any decoder allocates; beyond it a file is refused before allocating.
inline constexpr std::uint64_t kMaxImageBytes = 256ull << 20;
// Largest side of a decoded picture.
inline constexpr std::int64_t kMaxImageSide = 32768;

// A zlib stream expands at most about 1032 times; an expected size beyond that cannot come
// out of the packed bytes present, so the file is refused before the output is allocated.
inline bool InflatedSizeIsPlausible(std::uint64_t inflatedBytes, std::uint64_t packedBytes)
{
    return inflatedBytes <= kMaxImageBytes && inflatedBytes <= packedBytes * 1032 + 1024;
}

}  // namespace GX4
