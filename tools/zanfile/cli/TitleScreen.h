#pragma once

// The demo's title screen: the layout document "title" and its two pictures.

#include "tools/zanfile/ZanFileWriter.h"

#include <cstdint>
#include <vector>

namespace TitleScreen {

// Where the pictures are looked up, and the names the generator writes beside the document.
inline constexpr char kBackgroundPath[] = "data/layout/title_bg.png";
inline constexpr char kCursorPath[] = "data/layout/cursor.png";
inline constexpr char kBackgroundFile[] = "title_bg.png";
inline constexpr char kCursorFile[] = "cursor.png";

ZanFixture::Record Document();
// RGBA pixels, rows top first.
std::vector<std::uint8_t> BackgroundPixels();
std::vector<std::uint8_t> CursorPixels();

}  // namespace TitleScreen
