#pragma once

#include <cstdint>
#include <functional>

#include "host/d3d9/Screenshot.h"

namespace Fixture::Animation {

// The opaque colour of cell i of a generated sprite sheet (0xAARRGGBB).
std::uint32_t SheetCellColor(int cell);

// A picture whose pixel (x, y) is color(x, y) (0xAARRGGBB).
Host::RgbaImage PaintImage(int width, int height, const std::function<std::uint32_t(int x, int y)>& color);

// A sheet of cellWidth x cellHeight cells, numbered left to right then down, cell i painted
// SheetCellColor(i).
Host::RgbaImage SheetImage(int width, int height, int cellWidth, int cellHeight);

}  // namespace Fixture::Animation
