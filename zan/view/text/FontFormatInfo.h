#pragma once

// The font record of a text layout: what the rasteriser copies and compares, and (with
// StringLayoutProperty) what the glyph cache keys on byte by byte. Padding is explicit and
// always zero, so two records with the same fields compare equal as bytes.

#include <cstdint>
#include <cstring>

namespace Zan {

struct FontFormatInfo {
    char faceName[160] = {};
    int fontHeight = 16;
    int fontWeight = 1;
    int colorR = 255;
    int colorG = 255;
    int colorB = 255;
    int colorR2 = -1;
    int colorG2 = -1;
    int colorB2 = -1;
    int baseR = 0;
    int baseG = 0;
    int baseB = 0;
    int charactorSpace = 0;
    int lineSpace = 2;
    bool addEdge = false;
    std::uint8_t padding0[3] = {};
    float edgeLevel = 1.1f;
    int alignment = 0;
    int v_alignment = 0;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    int wordBreakWidth = -1;
    bool priorDefaultFont = true;
    bool useShadow = false;
    std::uint8_t padding1[2] = {};
    float shadowOffsetX = 0.0f;
    float shadowOffsetY = 0.0f;
    int plotCharPerFrame = -1;
    int plotSliceTime = -1;
    int edgeR = 32;
    int edgeG = 32;
    int edgeB = 32;
    bool sharpEdge = false;
    bool vertical = false;
    std::uint8_t padding2[2] = {};
};

static_assert(sizeof(FontFormatInfo) == 276, "the record has no hidden padding");

// Whole-record comparison, as the rasteriser and the glyph cache make it.
inline bool SameRecord(const FontFormatInfo& a, const FontFormatInfo& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace Zan
