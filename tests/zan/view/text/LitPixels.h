#pragma once

// Lit pixels of a frame around a rectangle, for the text tests that read glyph cells from what
// was drawn.

#include <cstdint>
#include <utility>

namespace Zan::Testing {

// Lit pixels (a colour channel above 64) inside and outside [left, right) x [top, bottom), the
// outside ones counted within margin around it. Image: anything whose At(x, y) gives 0xAARRGGBB.
template <class Image>
std::pair<int, int> LitPixels(const Image& image, int left, int top, int right, int bottom, int margin)
{
    int inside = 0, outside = 0;
    for (int y = top - margin; y < bottom + margin; ++y)
        for (int x = left - margin; x < right + margin; ++x) {
            if (x < 0 || y < 0)
                continue;
            const std::uint32_t pixel = image.At(x, y);
            if (((pixel >> 16) & 0xFF) <= 64 && ((pixel >> 8) & 0xFF) <= 64 && (pixel & 0xFF) <= 64)
                continue;
            if (x >= left && x < right && y >= top && y < bottom)
                ++inside;
            else
                ++outside;
        }
    return {inside, outside};
}

}  // namespace Zan::Testing
