#include "platform/graphics/image/PngDecoder.h"
#include "tests/fuzz/support/RequireWholeCopy.h"

// The first byte chooses indexed or expanded output; a decoded picture must copy out whole.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    GX4::Image image;
    GX4::Palette palette;
    const bool indexed = (data[0] & 1) != 0;
    GX4::ByteCursor in(data + 1, size - 1);
    if (GX4::DecodePng(in, image, indexed ? &palette : nullptr))
        RequireWholeCopy(image, palette);
    GX4::ByteCursor again(data + 1, size - 1);
    GX4::DecodePngPalette(palette, again);
    return 0;
}
