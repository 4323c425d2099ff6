#pragma once

#include "platform/graphics/image/CopyImageToTexture.h"

#include <cstdlib>
#include <vector>

// A picture that decoded must copy into a texture level of its own size in full; anything else
// is a decoder fault the fuzzer stops on.
inline void RequireWholeCopy(const GX4::Image& image, const GX4::Palette& palette)
{
    const std::size_t pitch = 4 * static_cast<std::size_t>(image.stride);
    std::vector<std::uint8_t> level(pitch * image.height);
    if (!GX4::CopyImageToTexture(image.format, level.data(), image, static_cast<std::uint32_t>(pitch), &palette,
                                 level.size()))
        std::abort();
}
