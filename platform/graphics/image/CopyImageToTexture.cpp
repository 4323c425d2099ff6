/*
 * Copies a rectangle of a decoded image into a locked texture level, first checking that the
 * rectangle lies inside the pixel buffer and that every row fits the level. Direct formats go row
 * by row, or in one block when the layouts match. Format 8 expands each index through the
 * palette's 16- or 32-bit table.
 */
#include "platform/graphics/image/CopyImageToTexture.h"

#include "core/files/ByteCursor.h"

#include <cstring>

namespace GX4 {

bool CopyImageToTexture(int format, std::uint8_t* destination, const Image& image, std::uint32_t pitch,
                        const Palette* palette, std::size_t destinationBytes)
{
    const std::size_t sourceBytes = BytesPerPixel(format);
    if (sourceBytes == 0 || destination == nullptr || (format == 8 && palette == nullptr))
        return false;
    if (image.left < 0 || image.top < 0 || image.width < 0 || image.height < 0 || image.stride <= 0)
        return false;
    const std::uint64_t stride = static_cast<std::uint64_t>(image.stride);
    // Counts the whole rows the buffer holds. For example, stride 64 with 2-byte pixels in 8192
    // bytes gives 64 rows. Both divisors were checked non-zero above.
    const std::uint64_t rowsInBuffer = image.pixels.size() / (stride * sourceBytes);
    if (static_cast<std::uint64_t>(image.left) + image.width > stride ||
        static_cast<std::uint64_t>(image.top) + image.height > rowsInBuffer)
        return false;
    // An indexed image writes entries of the palette table's width, not one byte each. Palette
    // format 16 gives 2 bytes; any other value gives 4.
    const std::size_t targetBytes = format == 8 ? (palette->format == 16 ? 2 : 4) : sourceBytes;
    // Rounds the pitch down to whole target pixels, so 1022 with 4-byte entries becomes 1020.
    if (format == 8)
        pitch &= targetBytes == 2 ? ~1u : ~3u;
    // The last row needs only its own width, not a full pitch. Pitch 512, height 4 and width 100
    // at 4 bytes needs 512*3+400 = 1936 bytes. A zero height skips the check and copies nothing.
    if (image.height > 0 &&
        static_cast<std::uint64_t>(pitch) * (image.height - 1) + static_cast<std::uint64_t>(image.width) * targetBytes >
            destinationBytes)
        return false;
    const std::uint8_t* source = image.pixels.data() + static_cast<std::size_t>(image.top) * stride * sourceBytes;

    if (format != 8) {
        const std::size_t rowBytes = static_cast<std::size_t>(image.width) * sourceBytes;
        const std::size_t sourcePitch = static_cast<std::size_t>(stride) * sourceBytes;
        // A level laid out exactly like the buffer takes the rows in one block, spare columns included.
        if (image.left == 0 && pitch == sourcePitch && sourcePitch * image.height <= destinationBytes) {
            std::memcpy(destination, source, sourcePitch * image.height);
            return true;
        }
        // Otherwise each row copies only the width pixels from column left on, leaving the level's
        // padding untouched.
        for (std::int32_t y = 0; y < image.height; ++y)
            std::memcpy(destination + static_cast<std::size_t>(y) * pitch,
                        source + y * sourcePitch + static_cast<std::size_t>(image.left) * sourceBytes, rowBytes);
        return true;
    }
    for (std::int32_t y = 0; y < image.height; ++y) {
        // Index rows lie stride bytes apart, since an index takes one byte.
        const std::uint8_t* indices = source + static_cast<std::size_t>(y) * stride + image.left;
        std::uint8_t* target = destination + static_cast<std::size_t>(y) * pitch;
        for (std::int32_t x = 0; x < image.width; ++x) {
            if (targetBytes == 2)
                StoreU16(target + 2 * x, palette->entries16[indices[x]]);
            else
                StoreU32(target + 4 * x, palette->entries32[indices[x]]);
        }
    }
    return true;
}

}  // namespace GX4
