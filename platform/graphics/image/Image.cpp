/*
 * Releases an image's pixel storage and maps each image format to the bytes one pixel takes.
 */
#include "platform/graphics/image/Image.h"

namespace GX4 {

void Image::Free(Image& image)
{
    image.pixels.clear();
    image.pixels.shrink_to_fit();
}

std::size_t BytesPerPixel(int format)
{
    switch (format) {
    case 8:
        return 1;
    case 16:
        return 2;
    case 24:
    case 32:
        return 4;
    default:
        return 0;
    }
}

}  // namespace GX4
