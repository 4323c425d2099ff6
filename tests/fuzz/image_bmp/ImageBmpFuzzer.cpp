#include "platform/graphics/image/BmpDecoder.h"
#include "tests/fuzz/support/RequireWholeCopy.h"

// The first byte picks the requested format and whether a palette is given; a decoded picture
// must copy out whole.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const std::uint8_t kRequested[] = {0, 8, 16, 32};
    GX4::Image image;
    image.format = kRequested[data[0] & 3];
    GX4::Palette palette;
    const bool indexed = (data[0] & 4) != 0;
    GX4::ByteCursor in(data + 1, size - 1);
    if (GX4::DecodeBmp(in, image, indexed ? &palette : nullptr))
        RequireWholeCopy(image, palette);
    GX4::ByteCursor again(data + 1, size - 1);
    GX4::DecodeBmpPalette(palette, again);
    return 0;
}
