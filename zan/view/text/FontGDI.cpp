/*
 * Rasterises the first character of a text into a caller's 32-bit target through GDI. Callers set
 * a format and a target, then call Measure or Draw. Both run Prepare, which makes the two fonts
 * again when the format record changed and the DIB section when the target size changed, and puts
 * the cursor back at the origin. Draw fills the cell, stamps an edge copy with the non-antialiased
 * font, draws the text in white on top, and Convert turns surface pixels into coloured alpha words
 * in the target.
 */
#include "zan/view/text/FontGDI.h"

#include "zan/view/text/CharNext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace Zan {
namespace {

constexpr std::uint32_t kEdgeBackground = 0xFFFFFFFF;
constexpr DWORD kPitchAndFamily = FIXED_PITCH | FF_MODERN;

// Both fonts share every field but the quality: CLEARTYPE_QUALITY for the main font,
// NONANTIALIASED_QUALITY for edges and sharp text.
HFONT MakeFont(const FontFormatInfo& format, DWORD quality)
{
    return CreateFontA(format.fontHeight, 0, 0, 0, format.fontWeight, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                       OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, quality, kPitchAndFamily, format.faceName);
}

// Bytes of the first character only: 1 for a single byte, 2 for a pair, 0 for an empty or null
// text.
int CharacterBytes(const char* text)
{
    return text == nullptr ? 0 : static_cast<int>(CharNextA(text) - text);
}

}  // namespace

FontGDI::FontGDI()
{
    // Byte-wise zeroing, padding included, so the first SameRecord test in Prepare compares
    // defined bytes.
    std::memset(static_cast<void*>(&format_), 0, sizeof format_);
    std::memset(static_cast<void*>(&lastFormat_), 0, sizeof lastFormat_);
}

FontGDI::~FontGDI()
{
    // The surface goes first: it selects the saved font back into the DC, so neither font is still
    // selected when DeleteFonts deletes them.
    ReleaseSurface();
    DeleteFonts();
}

void FontGDI::SetFormat(const FontFormatInfo& format)
{
    format_ = format;
}

void FontGDI::SetTarget(std::uint32_t* pixels, int width, int height, int pitch)
{
    targetPixels_ = pixels;
    targetWidth_ = width;
    targetHeight_ = height;
    targetPitch_ = pitch;
}

void FontGDI::DeleteFonts()
{
    // A font still selected into a DC must not be deleted, so the DC's original font is put back
    // first.
    if (surfaceDC_ != nullptr && previousFont_ != nullptr)
        SelectObject(surfaceDC_, previousFont_);
    if (mainFont_ != nullptr)
        DeleteObject(mainFont_);
    if (hardFont_ != nullptr)
        DeleteObject(hardFont_);
    mainFont_ = nullptr;
    hardFont_ = nullptr;
}

void FontGDI::ReleaseSurface()
{
    if (surfaceDC_ != nullptr) {
        if (previousFont_ != nullptr)
            SelectObject(surfaceDC_, previousFont_);
        if (previousBitmap_ != nullptr)
            SelectObject(surfaceDC_, previousBitmap_);
    }
    if (surfaceBitmap_ != nullptr)
        DeleteObject(surfaceBitmap_);
    if (surfaceDC_ != nullptr)
        DeleteDC(surfaceDC_);
    surfaceBitmap_ = nullptr;
    surfaceDC_ = nullptr;
    surfaceBits_ = nullptr;
    surfaceBytes_ = 0;
    previousBitmap_ = nullptr;
    previousFont_ = nullptr;
    // -1 makes the next Prepare see a size change and build a new surface.
    surfaceWidth_ = -1;
    surfaceHeight_ = -1;
}

void FontGDI::Prepare()
{
    // Whole records are compared, so a change to any field, even a colour, makes both fonts again.
    if (!SameRecord(format_, lastFormat_))
        DeleteFonts();
    bool madeMainFont = false;
    if (mainFont_ == nullptr) {
        mainFont_ = MakeFont(format_, CLEARTYPE_QUALITY);
        // Remembered so an existing surface can take the new font below; a rebuilt surface selects
        // it itself.
        madeMainFont = mainFont_ != nullptr;
    }
    if (hardFont_ == nullptr)
        hardFont_ = MakeFont(format_, NONANTIALIASED_QUALITY);
    // Reset on every call, so each Measure or Draw starts at the target's origin.
    lastFormat_ = format_;
    cursorX_ = 0;
    cursorY_ = 0;

    if (targetWidth_ != surfaceWidth_ || targetHeight_ != surfaceHeight_) {
        ReleaseSurface();
        surfaceDC_ = CreateCompatibleDC(nullptr);
        BITMAPINFO info;
        // 40 is the size of BITMAPINFOHEADER; the three masks make each pixel word 0x00RRGGBB.
        info.bmiHeader.biSize = 40;
        info.bmiHeader.biWidth = targetWidth_;
        // Negative: rows run top-down.
        info.bmiHeader.biHeight = -targetHeight_;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_BITFIELDS;
        info.bmiHeader.biSizeImage = static_cast<DWORD>(targetWidth_) * static_cast<DWORD>(targetHeight_) * 4;
        info.bmiColors[0] = 0x00FF0000;
        info.bmiColors[1] = 0x0000FF00;
        info.bmiColors[2] = 0x000000FF;
        void* bits = nullptr;
        surfaceBitmap_ = surfaceDC_ ? CreateDIBSection(surfaceDC_, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
        surfaceBits_ = static_cast<std::uint32_t*>(bits);
        surfaceWidth_ = targetWidth_;
        surfaceHeight_ = targetHeight_;
        // On failure the size is still recorded, so no retry happens until the target size
        // changes; Draw then sees null bits and draws nothing.
        if (surfaceDC_ != nullptr && surfaceBitmap_ != nullptr) {
            surfaceBytes_ = targetWidth_ * targetHeight_ * 4;
            previousBitmap_ = SelectObject(surfaceDC_, surfaceBitmap_);
            previousFont_ = SelectObject(surfaceDC_, mainFont_);
            SetBkColor(surfaceDC_, RGB(0, 0, 0));
            SetBkMode(surfaceDC_, TRANSPARENT);
        }
    } else if (madeMainFont && surfaceDC_ != nullptr) {
        SelectObject(surfaceDC_, mainFont_);
    }
}

int FontGDI::EdgeMargin() const
{
    // Fault mended: the width is a free script value; a huge one would stamp for ever and a
    // negative one would draw outside the cell.
    if (!format_.addEdge || !(format_.edgeLevel > 0.0f))
        return 0;
    // The level rounded up and capped: 1.1 gives 2, 0.5 gives 1, 40 gives 16. The negated test
    // above also turns a NaN level into 0.
    return static_cast<int>(std::ceil(std::min<float>(format_.edgeLevel, kLargestEdgeMargin)));
}

bool FontGDI::Extent(const char* text, SIZE& extent) const
{
    if (surfaceDC_ == nullptr)
        return false;
    return GetTextExtentPoint32A(surfaceDC_, text, CharacterBytes(text), &extent) != FALSE;
}

void FontGDI::Measure(const char* text, int* width, int* height)
{
    Prepare();
    const int bytes = CharacterBytes(text);
    // An empty text reports the cursor, which Prepare has just reset, so 0 by 0.
    if (bytes == 0) {
        if (width)
            *width = cursorX_;
        if (height)
            *height = cursorY_;
        return;
    }
    SIZE extent;
    if (!Extent(text, extent))
        return;
    const int margin = EdgeMargin();
    // The margin counts on both sides: a 20 by 24 extent with margin 2 gives a 24 by 28 cell.
    if (width)
        *width = cursorX_ + extent.cx + 2 * margin;
    if (height)
        *height = cursorY_ + extent.cy + 2 * margin;
}

void FontGDI::Draw(const char* text, int* right, int* bottom)
{
    Prepare();
    // Zeroed first, so every early return reports 0, 0.
    if (right)
        *right = 0;
    if (bottom)
        *bottom = 0;
    const int bytes = CharacterBytes(text);
    if (bytes == 0 || surfaceBits_ == nullptr || surfaceDC_ == nullptr || surfaceBitmap_ == nullptr)
        return;
    SIZE extent;
    if (!Extent(text, extent))
        return;
    const int margin = EdgeMargin();
    int cx = extent.cx;
    int cy = extent.cy;
    // Convert treats any pixel still equal to this fill word as never drawn.
    const std::uint32_t background = format_.addEdge ? kEdgeBackground : 0;

    // Only the cell is ever read back, so only the cell is filled.
    const int fillWidth = std::min(cx + 2 * margin, surfaceWidth_);
    const int fillHeight = std::min(cy + 2 * margin, surfaceHeight_);
    for (int y = 0; y < fillHeight; ++y)
        std::fill_n(surfaceBits_ + static_cast<std::size_t>(y) * surfaceWidth_, fillWidth, background);

    if (margin >= 1) {
        SelectObject(surfaceDC_, hardFont_);
        SetTextColor(surfaceDC_, RGB(format_.edgeR, format_.edgeG, format_.edgeB));
        // Edge stamps use the non-antialiased font in the edge colour. A level up to 1 (margin 1)
        // stamps four copies one pixel left, right, up and down; a larger level stamps every
        // offset within the disc of radius margin, 13 copies for margin 2.
        if (format_.edgeLevel <= 1.0f) {
            TextOutA(surfaceDC_, margin + 1, margin, text, bytes);
            TextOutA(surfaceDC_, margin, margin + 1, text, bytes);
            TextOutA(surfaceDC_, margin - 1, margin, text, bytes);
            TextOutA(surfaceDC_, margin, margin - 1, text, bytes);
        } else {
            for (int dy = -margin; dy <= margin; ++dy)
                for (int dx = -margin; dx <= margin; ++dx)
                    if (std::sqrt(static_cast<float>(dx * dx + dy * dy)) <= static_cast<float>(margin))
                        TextOutA(surfaceDC_, margin + dx, margin + dy, text, bytes);
        }
        // The cell grows by the margin on each side; Convert and the outputs use the grown size.
        cx += 2 * margin;
        cy += 2 * margin;
    }

    SetTextColor(surfaceDC_, RGB(255, 255, 255));
    // The text itself goes on top at the margin offset; sharp text takes the hard font only when
    // there is no edge.
    SelectObject(surfaceDC_, format_.sharpEdge && margin < 1 ? hardFont_ : mainFont_);
    TextOutA(surfaceDC_, margin, margin, text, bytes);

    Convert(cx, cy, background);
    // Advanced after Convert, so Convert writes at column 0 and right reports the cell width.
    cursorX_ += cx;
    if (right)
        *right = std::max(0, cursorX_);
    if (bottom)
        *bottom = std::max(0, cy + cursorY_);
}

void FontGDI::Convert(int cx, int cy, std::uint32_t background)
{
    // A pitch narrower than a row would write over the next rows; such a target takes nothing.
    if (targetPixels_ == nullptr || targetPitch_ < targetWidth_)
        return;
    const int width = std::min({cx, targetWidth_, surfaceWidth_});
    const int height = std::min({cy, targetHeight_, surfaceHeight_});
    // Words are laid out alpha | B | G | R, each channel masked to its low 8 bits.
    const std::uint32_t edgeColor = (static_cast<std::uint32_t>(format_.edgeB & 0xFF) << 16) |
                                    (static_cast<std::uint32_t>(format_.edgeG & 0xFF) << 8) |
                                    static_cast<std::uint32_t>(format_.edgeR & 0xFF);
    const std::uint32_t textColor = (static_cast<std::uint32_t>(format_.colorB & 0xFF) << 16) |
                                    (static_cast<std::uint32_t>(format_.colorG & 0xFF) << 8) |
                                    static_cast<std::uint32_t>(format_.colorR & 0xFF);
    auto surfaceRow = [this](int y) { return surfaceBits_ + static_cast<std::size_t>(y) * surfaceWidth_; };
    // Undrawn pixels next to drawn ones get an edge-coloured alpha, only for edged text that is
    // not sharp.
    const bool softBorder = format_.addEdge && !format_.sharpEdge;
    // Drawn pixels that the soft-border count reads: only those off the cell's outer ring. The
    // mask has a zero ring around it, so every 3 x 3 box stays inside.
    const int maskWidth = width + 2;
    if (softBorder) {
        // Surface pixel (x, y) lands at mask (x + 1, y + 1); the whole mask is reassigned each
        // call, so no count carries over.
        borderMask_.assign(static_cast<std::size_t>(maskWidth) * (height + 2), 0);
        for (int y = 1; y < height - 1; ++y) {
            const std::uint32_t* in = surfaceRow(y);
            std::uint8_t* mask = borderMask_.data() + static_cast<std::size_t>(y + 1) * maskWidth + 1;
            for (int x = 1; x < width - 1; ++x)
                mask[x] = in[x] != background;
        }
    }
    // The border alpha of d drawn pixels among n: a = min(255, d * 255 / n), then a * a / 200.
    std::array<std::array<std::uint32_t, 10>, 2> borderWords{};
    // Worked: 4 drawn among 9 gives a = 113 and alpha 63; 9 among 9 gives 325, capped at 255; 0
    // drawn gives a fully transparent word.
    for (int n = 8; n <= 9; ++n)
        for (int d = 0; d <= 9; ++d) {
            const int a = std::min(255, d * 255 / n);
            const auto alpha = static_cast<std::uint32_t>(std::min(255, a * a / 200));
            borderWords[static_cast<std::size_t>(n - 8)][static_cast<std::size_t>(d)] = (alpha << 24) | edgeColor;
        }
    // Drawn pixels by their grey level: worked out once per level met.
    std::array<std::uint32_t, 256> levelWords{};
    std::array<bool, 256> levelKnown{};
    // Both tables are rebuilt on each Convert, since they depend on the current format.
    auto levelWord = [&](int l) {
        if (levelKnown[static_cast<std::size_t>(l)])
            return levelWords[static_cast<std::size_t>(l)];
        std::uint32_t word = 0;
        // With an edge, level 255 gives the text colour and 0 the edge colour, always opaque, 128
        // about half of each; without one the level becomes the alpha over the text colour.
        if (format_.addEdge) {
            auto mix = [l](int text, int edge) { return (l * (text & 0xFF) + (255 - l) * (edge & 0xFF)) / 255; };
            word = 0xFF000000u | (static_cast<std::uint32_t>(mix(format_.colorB, format_.edgeB)) << 16) |
                   (static_cast<std::uint32_t>(mix(format_.colorG, format_.edgeG)) << 8) |
                   static_cast<std::uint32_t>(mix(format_.colorR, format_.edgeR));
        } else {
            word = (static_cast<std::uint32_t>(l) << 24) | textColor;
        }
        levelKnown[static_cast<std::size_t>(l)] = true;
        levelWords[static_cast<std::size_t>(l)] = word;
        return word;
    };
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* in = surfaceRow(y);
        std::uint32_t* out = targetPixels_ + static_cast<std::size_t>(cursorY_ + y) * targetPitch_ + cursorX_;
        // The three mask rows cover surface rows y - 1 to y + 1; columns x to x + 2 cover surface
        // columns x - 1 to x + 1.
        const std::uint8_t* above = softBorder ? borderMask_.data() + static_cast<std::size_t>(y) * maskWidth : nullptr;
        const std::uint8_t* middle = softBorder ? above + maskWidth : nullptr;
        const std::uint8_t* below = softBorder ? middle + maskWidth : nullptr;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t s = in[x];
            std::uint32_t word = 0;
            if (s == background) {
                if (softBorder) {
                    // The 3 x 3 box around the pixel: every position counts in n except the
                    // cell's corner (0, 0); drawn ones off the outer ring count in d.
                    const int n = (x <= 1 && y <= 1) ? 8 : 9;
                    const int d = above[x] + above[x + 1] + above[x + 2] + middle[x] + middle[x + 1] + middle[x + 2] +
                                  below[x] + below[x + 1] + below[x + 2];
                    word = borderWords[static_cast<std::size_t>(n - 8)][static_cast<std::size_t>(d)];
                }
            } else if (format_.sharpEdge) {
                word = 0xFF000000u | textColor;
            } else {
                // The grey level is the mean of the three channels, 0 to 255.
                word = levelWord((static_cast<int>((s >> 16) & 0xFF) + static_cast<int>((s >> 8) & 0xFF) +
                                  static_cast<int>(s & 0xFF)) / 3);
            }
            out[x] = word;
        }
    }
}

}  // namespace Zan
