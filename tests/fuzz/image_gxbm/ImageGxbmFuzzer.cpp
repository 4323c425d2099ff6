#include "platform/graphics/image/PackedImage.h"
#include "tests/fuzz/support/RequireWholeCopy.h"

// A decoded packed bitmap must be self-consistent: its whole rectangle copies out.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    GX4::ByteCursor in(data, size);
    GX4::Image image;
    GX4::Palette palette;
    if (GX4::ReadPackedImage(in, image) && !image.pixels.empty())
        RequireWholeCopy(image, palette);
    GX4::ByteCursor again(data, size);
    GX4::ReadPackedPalette(again, palette);
    return 0;
}
