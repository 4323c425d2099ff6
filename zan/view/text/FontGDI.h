#pragma once

#include "host/gdi/Gdi.h"
#include "zan/view/text/FontFormatInfo.h"

#include <cstdint>
#include <vector>

namespace Zan {

// Draws one character of code page 932 text into 32-bit pixels with alpha (alpha | B | G | R)
// through a GDI font and a DIB section: plain, or outlined by stamping a non-antialiased copy
// in the edge colour around it. Fonts are made again only when the format record changed, the
// DIB section only when the target size changed. Only the text's first character is drawn.
// Game thread only (the text layout's update); no lock.
class FontGDI {
public:
    FontGDI();
    virtual ~FontGDI();
    FontGDI(const FontGDI&) = delete;
    FontGDI& operator=(const FontGDI&) = delete;

    // Virtual so that layout tests can place text with cells of a known size.
    virtual void SetFormat(const FontFormatInfo& format);
    // The caller's buffer (pitch in pixels); also the size of the DIB section.
    virtual void SetTarget(std::uint32_t* pixels, int width, int height, int pitch);
    // The cell the text's character needs, edge margin included; outputs untouched when the
    // font gives no extent.
    virtual void Measure(const char* text, int* width, int* height);
    // Draws the character at the cursor; how far right and down the cell reaches (0, 0 when
    // nothing could be drawn). Writes no target pixel outside that reach.
    virtual void Draw(const char* text, int* right, int* bottom);

    // The largest edge margin drawn: a wider edge would stall the update for nothing.
    static constexpr int kLargestEdgeMargin = 16;

private:
    void Prepare();
    void DeleteFonts();
    void ReleaseSurface();
    int EdgeMargin() const;
    bool Extent(const char* text, SIZE& extent) const;
    void Convert(int cx, int cy, std::uint32_t background);

    HFONT mainFont_ = nullptr;
    HFONT hardFont_ = nullptr;
    HBITMAP surfaceBitmap_ = nullptr;
    HBITMAP previousBitmap_ = nullptr;
    HFONT previousFont_ = nullptr;
    HDC surfaceDC_ = nullptr;
    std::uint32_t* surfaceBits_ = nullptr;
    int surfaceBytes_ = 0;
    int surfaceWidth_ = -1;
    int surfaceHeight_ = -1;
    int cursorX_ = 0;
    int cursorY_ = 0;
    FontFormatInfo format_;
    FontFormatInfo lastFormat_;
    std::uint32_t* targetPixels_ = nullptr;
    int targetHeight_ = 512;
    int targetWidth_ = 512;
    int targetPitch_ = 0;
    // Scratch of the soft-border count.
    std::vector<std::uint8_t> borderMask_;
};

}  // namespace Zan
