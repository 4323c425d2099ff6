#pragma once

#include "core/files/ByteCursor.h"
#include "platform/graphics/image/Image.h"

#include <cstdint>
#include <string>
#include <vector>

// Test-side writers of the image forms the system has no writer for (BMP, PNG, DDS).
namespace ImageFixtures {

struct BmpSpec {
    // The info header's size: 40, or a later header (52 holds three masks, 56 and more four).
    std::uint32_t headerBytes = 40;
    // Masks written after a 40-byte header when compression is 3 (three or four).
    std::size_t maskCount = 4;
    int bits = 24;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t compression = 0;
    std::vector<std::uint32_t> masks;  // red, green, blue, alpha when compression is 3
    std::vector<std::uint8_t> colorTable;  // blue, green, red, reserved per entry
    // File rows in stored order (bottom row first), each without padding.
    std::vector<std::vector<std::uint8_t>> rows;
};
std::vector<std::uint8_t> WriteBmp(const BmpSpec& recipe);

struct PngSpec {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int colorType = 0;  // libpng colour type
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<std::uint8_t> palette;  // red, green, blue per entry
    std::vector<std::uint8_t> paletteAlpha;  // tRNS of a palette picture
    bool hasKey = false;  // tRNS colour of an RGB picture
    std::uint16_t keyRed = 0, keyGreen = 0, keyBlue = 0;
    std::vector<std::vector<std::uint8_t>> rows;  // top first, PNG sample order (R, G, B, A)
};
std::vector<std::uint8_t> WritePng(const PngSpec& recipe);

struct DdsSpec {
    std::string fourCC = "DXT1";
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mipCount = 0;
    bool mipCountFlag = false;
    std::uint32_t caps2 = 0;
    std::size_t dataBytes = 0;  // bytes after the header
};
std::vector<std::uint8_t> WriteDds(const DdsSpec& recipe);

// A pixel of a decoded 32- or 16-bit picture.
inline std::uint32_t Pixel32(const GX4::Image& image, int x, int y)
{
    return GX4::LoadU32(image.pixels.data() + 4 * (static_cast<std::size_t>(y) * image.stride + x));
}

inline std::uint16_t Pixel16(const GX4::Image& image, int x, int y)
{
    return GX4::LoadU16(image.pixels.data() + 2 * (static_cast<std::size_t>(y) * image.stride + x));
}

}  // namespace ImageFixtures
