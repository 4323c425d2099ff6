#pragma once

// Where the demo's title screen puts things (1280 x 720), shared by its generator and the tests
// that check its frames.

#include <cstdint>

namespace TitleLayout {

struct Rect {
    int left, top, right, bottom;
};

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// The background picture is drawn scaled up to the screen.
constexpr int kBackgroundWidth = 320;
constexpr int kBackgroundHeight = 180;
constexpr int kBackgroundScale = 4;
// Its colours run from the top one to the bottom one.
constexpr std::uint8_t kSkyTop[3] = {0x10, 0x18, 0x48};
constexpr std::uint8_t kSkyBottom[3] = {0x38, 0x10, 0x50};

constexpr int kCursorSize = 32;
constexpr std::uint8_t kCursorColour[3] = {0xFF, 0x80, 0x10};

constexpr int kLogoX = 460, kLogoY = 80, kLogoHeight = 128;
constexpr Rect kLogo{kLogoX, kLogoY, kLogoX + 420, kLogoY + 150};
constexpr int kSubtitleX = 540, kSubtitleY = 250, kSubtitleHeight = 40;
constexpr Rect kSubtitle{kSubtitleX, kSubtitleY, kSubtitleX + 220, kSubtitleY + 50};

// The menu layer; items, cursor and message are its children, placed relative to it.
constexpr int kMenuX = 560, kMenuY = 390;
constexpr int kItemHeight = 40, kItemStep = 64, kItemCount = 3;
constexpr int kCursorX = -56, kCursorY = 4;
constexpr int kMessageX = -160, kMessageY = 220, kMessageHeight = 32;

constexpr Rect Item(int index)
{
    return Rect{kMenuX, kMenuY + kItemStep * index, kMenuX + 4 * kItemHeight + 8, kMenuY + kItemStep * index + kItemHeight + 8};
}
constexpr Rect CursorAt(int index)
{
    return Rect{kMenuX + kCursorX, kMenuY + kCursorY + kItemStep * index, kMenuX + kCursorX + kCursorSize,
                kMenuY + kCursorY + kItemStep * index + kCursorSize};
}
constexpr Rect kMessage{kMenuX + kMessageX, kMenuY + kMessageY, kMenuX + kMessageX + 13 * kMessageHeight + 16,
                        kMenuY + kMessageY + kMessageHeight + 8};

// Base colours the menu script gives the items: the selected one and the others.
constexpr int kHighlight[3] = {255, 220, 64};
constexpr int kPlain[3] = {150, 150, 170};

}  // namespace TitleLayout
