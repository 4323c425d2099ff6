#include "platform/graphics/image/CopyImageToTexture.h"
#include "platform/graphics/image/PngDecoder.h"

#include <cstdlib>
#include <vector>

// The first byte chooses indexed or expanded output; a decoded picture must copy out whole.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    GX4::Image image;
    GX4::Palette palette;
    const bool indexed = (data[0] & 1) != 0;
    GX4::ByteCursor in(data + 1, size - 1);
    if (GX4::DecodePng(in, image, indexed ? &palette : nullptr)) {
        const std::size_t pitch = 4 * static_cast<std::size_t>(image.stride);
        std::vector<std::uint8_t> level(pitch * image.height);
        if (!GX4::CopyImageToTexture(image.format, level.data(), image, static_cast<std::uint32_t>(pitch), &palette,
                                     level.size()))
            std::abort();
    }
    GX4::ByteCursor again(data + 1, size - 1);
    GX4::DecodePngPalette(palette, again);
    return 0;
}
