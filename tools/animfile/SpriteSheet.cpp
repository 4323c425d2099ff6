/*
 * Builds RGBA test images in which each grid cell gets one colour worked out from its cell index
 * alone, so a sprite cut from a sheet can be told apart by its colour. PaintImage does all the
 * painting. SheetImage and PackedSheetImage each pass it a per-pixel function that turns the pixel
 * into a cell index and then into SheetCellColor. Colours travel as 0xAARRGGBB and are stored row
 * by row as R, G, B, A bytes.
 */
#include "tools/animfile/SpriteSheet.h"

namespace Fixture::Animation {

std::uint32_t SheetCellColor(int cell)
{
    // Each channel is a linear step of the index modulo 256: cell 0 gives r 40, g 80, b 120, and
    // cell 1 gives r 93, g 177, b 151. Alpha is always forced to 0xFF.
    const auto r = static_cast<std::uint32_t>((cell * 53 + 40) % 256);
    const auto g = static_cast<std::uint32_t>((cell * 97 + 80) % 256);
    const auto b = static_cast<std::uint32_t>((cell * 31 + 120) % 256);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

Host::RgbaImage PaintImage(int width, int height, const std::function<std::uint32_t(int x, int y)>& color)
{
    Host::RgbaImage image;
    image.width = static_cast<UINT>(width);
    image.height = static_cast<UINT>(height);
    // Four bytes a pixel. The sizes are widened to size_t before multiplying so the product is not
    // formed in int.
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = color(x, y);
            std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                             static_cast<std::size_t>(x)) * 4];
            // Unpacks 0xAARRGGBB into the buffer's R, G, B, A byte order.
            p[0] = static_cast<std::uint8_t>(c >> 16);
            p[1] = static_cast<std::uint8_t>(c >> 8);
            p[2] = static_cast<std::uint8_t>(c);
            p[3] = static_cast<std::uint8_t>(c >> 24);
        }
    return image;
}

Host::RgbaImage SheetImage(int width, int height, int cellWidth, int cellHeight)
{
    // Columns round up so a partial last column still counts. For width 100 and cell width 32
    // there are 4 columns, so pixel (70, 40) with cell height 32 is cell 1*4 + 2 = 6.
    const int columns = (width + cellWidth - 1) / cellWidth;
    return PaintImage(width, height, [=](int x, int y) { return SheetCellColor((y / cellHeight) * columns + x / cellWidth); });
}

Host::RgbaImage PackedSheetImage(int width, int height, const std::vector<SheetPart>& parts)
{
    return PaintImage(width, height, [&](int x, int y) {
        // Walks the parts from the last one and returns on the first hit, so a later part covers
        // an earlier one where they overlap.
        for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
            const int px = x - part->x;
            const int py = y - part->y;
            if (px < 0 || py < 0 || px >= part->width || py >= part->height)
                continue;
            const int columns = (part->width + part->cellWidth - 1) / part->cellWidth;
            // Numbered like SheetImage inside the part, then shifted by firstCell. With firstCell
            // 10 and 2 columns, part pixel (py 0, px in the second cell) is cell 11.
            return SheetCellColor(part->firstCell + (py / part->cellHeight) * columns + px / part->cellWidth);
        }
        // Zero is fully transparent black, used for pixels outside every part.
        return 0u;
    });
}

}  // namespace Fixture::Animation
