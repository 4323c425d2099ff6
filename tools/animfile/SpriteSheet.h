#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "host/d3d9/Screenshot.h"

namespace Fixture::Animation {

// The opaque colour of cell i of a generated sprite sheet (0xAARRGGBB).
std::uint32_t SheetCellColor(int cell);

// A picture whose pixel (x, y) is color(x, y) (0xAARRGGBB).
Host::RgbaImage PaintImage(int width, int height, const std::function<std::uint32_t(int x, int y)>& color);

// A sheet of cellWidth x cellHeight cells, numbered left to right then down, cell i painted
// SheetCellColor(i).
Host::RgbaImage SheetImage(int width, int height, int cellWidth, int cellHeight);

// A rectangle of a packed sheet painted as a sheet of its own: its cells are numbered from
// firstCell (a sheet's from 0).
struct SheetPart {
    int x, y, width, height, cellWidth, cellHeight;
    int firstCell = 0;
};

// Several sheets in one picture, so that sprites cut from all of them share a texture; pixels
// outside every part are transparent. A later part paints over an earlier one.
Host::RgbaImage PackedSheetImage(int width, int height, const std::vector<SheetPart>& parts);

}  // namespace Fixture::Animation
