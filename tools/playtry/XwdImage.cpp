/*
 * Decodes a big-endian X window dump held in memory into RGBA pixels. ReadXwd reads the 25 header
 * words and refuses anything that is not version 7 Z format at 16, 24 or 32 bits a pixel with
 * fitting sizes. It then skips the header and colour table and unpacks each pixel through the
 * header's red, green and blue masks with Channel.
 */
#include "tools/playtry/XwdImage.h"

namespace PlayTry {

namespace {

constexpr std::size_t kHeaderWords = 25;
constexpr std::size_t kColourBytes = 12;
constexpr std::uint32_t kZPixmap = 2;
constexpr std::uint32_t kMaxSide = 16384;

std::uint32_t BigEndianWord(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    // Header words are read most significant byte first, whatever the machine's order.
    return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

// The 8-bit value of the channel mask selects from pixel.
std::uint8_t Channel(std::uint32_t pixel, std::uint32_t mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    // The loop ends because the mask is known to be nonzero; it finds the lowest set bit.
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    const std::uint32_t bits = mask >> shift;
    const std::uint32_t value = (pixel & mask) >> shift;
    // Scales the field to 0..255: mask 0xF800 gives shift 11 and bits 31, so a field of 16 becomes
    // 16 × 255 / 31 = 131.
    return static_cast<std::uint8_t>(value * 255u / bits);
}

}  // namespace

bool ReadXwd(const std::vector<std::uint8_t>& bytes, Host::RgbaImage& image, std::string& error)
{
    if (bytes.size() < kHeaderWords * 4) {
        error = "shorter than a dump header";
        return false;
    }
    std::uint32_t h[kHeaderWords];
    for (std::size_t i = 0; i < kHeaderWords; ++i)
        h[i] = BigEndianWord(bytes, i * 4);
    const std::uint32_t headerSize = h[0];
    const std::uint32_t format = h[2];
    const std::uint32_t width = h[4];
    const std::uint32_t height = h[5];
    const bool mostSignificantFirst = h[7] != 0;
    const std::uint32_t bitsPerPixel = h[11];
    const std::uint32_t bytesPerLine = h[12];
    const std::uint32_t masks[3] = {h[14], h[15], h[16]};
    const std::uint32_t colours = h[19];
    if (h[1] != 7 || format != kZPixmap) {
        error = "not a version 7 Z-format dump";
        return false;
    }
    if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) {
        error = "unsupported pixel size";
        return false;
    }
    // Rows may be padded, so bytesPerLine only has to cover width × bytes a pixel; a 100-pixel
    // 24-bit row needs at least 300.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        bytesPerLine < static_cast<std::uint64_t>(width) * bitsPerPixel / 8) {
        error = "bad image size";
        return false;
    }
    // Sums are taken in 64 bits so a large header size or colour count cannot wrap around.
    const std::uint64_t dataStart = static_cast<std::uint64_t>(headerSize) + static_cast<std::uint64_t>(colours) * kColourBytes;
    // All the pixel rows must lie inside bytes: a 100-byte header, no colours, 400 bytes a line
    // and 10 lines need 4100 bytes.
    if (headerSize < kHeaderWords * 4 || dataStart + static_cast<std::uint64_t>(bytesPerLine) * height > bytes.size()) {
        error = "the image runs past the end of the file";
        return false;
    }
    const std::size_t pixelBytes = bitsPerPixel / 8;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = bytes.data() + dataStart + static_cast<std::size_t>(y) * bytesPerLine;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = row + static_cast<std::size_t>(x) * pixelBytes;
            std::uint32_t pixel = 0;
            for (std::size_t b = 0; b < pixelBytes; ++b) {
                // The header flag picks the byte order of each pixel: for 3 bytes, most
                // significant first puts byte 0 in bits 16..23, otherwise in bits 0..7.
                const std::size_t shift = mostSignificantFirst ? (pixelBytes - 1 - b) * 8 : b * 8;
                pixel |= static_cast<std::uint32_t>(p[b]) << shift;
            }
            std::uint8_t* out = &image.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            for (int c = 0; c < 3; ++c)
                out[c] = Channel(pixel, masks[c]);
            // Alpha is always opaque, since only the three masks are read.
            out[3] = 255;
        }
    }
    return true;
}

}  // namespace PlayTry
