#pragma once

// A sheet of palette indices as a set meets it: every pixel of it is index 1, which the sheet's
// own palette makes blue and the packed palette beside it red. The animation file shows the
// sheet whole over the headless screen: motion 0 names the picture, motion 1 cuts it as a
// rectangle (which is read whole and narrowed).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/d3d9/Screenshot.h"

namespace EngineTests {

inline constexpr std::uint32_t kSheetBlue = 0xFF0000FFu;
inline constexpr std::uint32_t kPaletteRed = 0xFFFF0000u;
inline constexpr int kNamedMotion = 0;
inline constexpr int kCutMotion = 1;

// The packed palette whose entry 1 is red in both tables.
std::vector<std::uint8_t> RedPalette();
// "sheet.png", "sheet.anm", "red.gxpa" (RedPalette) and "render.nut".
std::map<std::string, std::vector<std::uint8_t>> IndexedSheetFiles();

// Makes the slot "main", its camera over the screen and the render function, from the files in
// folder.
std::string SceneScript(const std::string& folder);
// Shows motion of the set named set (a root slot) through the controller "shown".
std::string ShowScript(const std::string& set, int motion);

// How many pixels of the image lie within tolerance of colour (0xAARRGGBB, alpha left out).
int CountNear(const Host::RgbaImage& image, std::uint32_t colour, int tolerance = 8);

}  // namespace EngineTests
