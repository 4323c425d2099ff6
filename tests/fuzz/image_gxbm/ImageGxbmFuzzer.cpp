#include "platform/graphics/image/CopyImageToTexture.h"
#include "platform/graphics/image/PackedImage.h"

#include <cstdlib>
#include <vector>

// A decoded packed bitmap must be self-consistent: its whole rectangle copies out.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    GX4::ByteCursor in(data, size);
    GX4::Image image;
    GX4::Palette palette;
    if (GX4::ReadPackedImage(in, image) && !image.pixels.empty()) {
        const std::size_t pitch = 4 * static_cast<std::size_t>(image.stride);
        std::vector<std::uint8_t> level(pitch * image.height);
        if (!GX4::CopyImageToTexture(image.format, level.data(), image, static_cast<std::uint32_t>(pitch), &palette,
                                     level.size()))
            std::abort();
    }
    GX4::ByteCursor again(data, size);
    GX4::ReadPackedPalette(again, palette);
    return 0;
}
