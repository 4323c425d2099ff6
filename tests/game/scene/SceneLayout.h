#pragma once

// Where the demo scene puts things: positions from data/script/scene.nut, sizes from the sprites
// and boxes of game/assets/demo.anim. Rectangles are in scene pixels, right and bottom exclusive.

#include <filesystem>

#include "tools/animfile/SpriteSheet.h"

namespace GameTests {

struct Rect {
    int left, top, right, bottom;
};

inline constexpr float kFloorY = 640.0f;
inline constexpr float kHeroStartX = 300.0f;
inline constexpr float kWallX = 1024.0f;
// The hero's body box is 32 x 64 standing on its position; the wall is 48 x 240.
inline constexpr int kHeroHalfWidth = 16;
inline constexpr int kHeroHeight = 64;
inline constexpr int kWallHalfWidth = 24;
inline constexpr int kWallHeight = 240;

inline constexpr Rect kHeroStart{static_cast<int>(kHeroStartX) - kHeroHalfWidth, static_cast<int>(kFloorY) - kHeroHeight,
                                 static_cast<int>(kHeroStartX) + kHeroHalfWidth, static_cast<int>(kFloorY)};
inline constexpr Rect kWall{static_cast<int>(kWallX) - kWallHalfWidth, static_cast<int>(kFloorY) - kWallHeight,
                            static_cast<int>(kWallX) + kWallHalfWidth, static_cast<int>(kFloorY)};
// The hero standing against the wall's left side.
inline constexpr Rect kHeroAtWall{kWall.left - 2 * kHeroHalfWidth, kHeroStart.top, kWall.left, kHeroStart.bottom};
// Sky with nothing in front of it (the replay marker sits at 24..40 and only while it is used).
inline constexpr Rect kEmptySky{500, 100, 800, 300};

// The sky is cell 0 of its sheet.
inline std::uint32_t SkyColor()
{
    return Fixture::Animation::SheetCellColor(0);
}

inline std::filesystem::path BuiltArchive()
{
    return std::filesystem::path(VIREO_BINARY_DIR) / "game" / "vireo.pak";
}

}  // namespace GameTests
