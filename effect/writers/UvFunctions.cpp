/*
 * Writes texture coordinates for one texture layer into vertex memory as 8-byte (u, v) float pairs
 * placed `stride` bytes apart. Six pattern descriptions, built at compile time, give each
 * division's cell count, cell size and the top-left corner of every cell; an out-of-range
 * uvPattern falls back to pattern 0. The Quad functions write a four-corner rectangle and repeat
 * corners 0 and 2 as vertices 4 and 5, while the Stripe functions write only the left and right
 * pair of one point at position t along the stripe. Each UvFunctionFor maps uvMode 1 to 4 to its
 * function and any other value to keep.
 */
#include "effect/writers/UvFunctions.h"

#include <algorithm>
#include <cstring>

namespace pfx::draw {
namespace {

// Top-left corners of patterns 0 to 3: one cell, two side by side, four side by side, and a 2 x 2
// grid.
constexpr float kCells0[] = {0.0f, 0.0f};
constexpr float kCells1[] = {0.0f, 0.0f, 0.5f, 0.0f};
constexpr float kCells2[] = {0.0f, 0.0f, 0.25f, 0.0f, 0.5f, 0.0f, 0.75f, 0.0f};
constexpr float kCells3[] = {0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f};

// Corners of a Columns x Rows grid in row order, for example Grid<4, 4> cell 6 is column 2, row 1,
// so (0.5, 0.25).
template <int Columns, int Rows>
struct Grid {
    float cells[Columns * Rows * 2];
    // The array is zero-initialised first because a constexpr constructor must initialise every
    // member before the loop assigns it.
    constexpr Grid() : cells()
    {
        for (int k = 0; k < Columns * Rows; ++k) {
            cells[2 * k] = static_cast<float>(k % Columns) * (1.0f / Columns);
            cells[2 * k + 1] = static_cast<float>(k / Columns) * (1.0f / Rows);
        }
    }
};
constexpr Grid<4, 4> kCells4;
constexpr Grid<8, 8> kCells5;

// Every cellCount is a power of two, which the index masks below rely on; cell width and height
// times the grid cover the texture once.
constexpr UvPattern kPatterns[kUvPatternCount] = {
    {1, 1.0f, 1.0f, kCells0},    {2, 0.5f, 1.0f, kCells1},          {4, 0.25f, 1.0f, kCells2},
    {4, 0.5f, 0.5f, kCells3},    {16, 0.25f, 0.25f, kCells4.cells}, {64, 0.125f, 0.125f, kCells5.cells},
};

const UvPattern& PatternOf(std::int32_t division)
{
    // An out-of-range division uses pattern 0, the single full-texture cell.
    return kPatterns[division >= 0 && division < kUvPatternCount ? division : 0];
}

void Put(std::uint8_t* uvOut, std::int32_t stride, int vertex, float u, float v)
{
    // The cast makes stride times vertex be computed at pointer width.
    std::uint8_t* at = uvOut + static_cast<std::ptrdiff_t>(stride) * vertex;
    std::memcpy(at, &u, 4);
    std::memcpy(at + 4, &v, 4);
}

void CopyVertex(std::uint8_t* uvOut, std::int32_t stride, int to, int from)
{
    // Only the 8 bytes of the (u, v) pair are copied; the rest of the vertex is left as it is.
    std::memcpy(uvOut + static_cast<std::ptrdiff_t>(stride) * to, uvOut + static_cast<std::ptrdiff_t>(stride) * from, 8);
}

// Corner order is top-left, bottom-left, bottom-right, top-right; vertices 4 and 5 repeat corners
// 0 and 2.
void Rectangle(std::uint8_t* uvOut, std::int32_t stride, float left, float top, float width, float height)
{
    Put(uvOut, stride, 0, left, top);
    Put(uvOut, stride, 1, left, top + height);
    Put(uvOut, stride, 2, left + width, top + height);
    Put(uvOut, stride, 3, left + width, top);
    CopyVertex(uvOut, stride, 4, 0);
    CopyVertex(uvOut, stride, 5, 2);
}

}  // namespace

const UvPattern* const UvPatternTable[kUvPatternCount] = {&kPatterns[0], &kPatterns[1], &kPatterns[2],
                                                          &kPatterns[3], &kPatterns[4], &kPatterns[5]};
const float UvCellSizeTable[kUvPatternCount][2] = {{1.0f, 1.0f},  {0.5f, 1.0f},  {0.25f, 1.0f},
                                                   {0.5f, 0.5f},  {0.25f, 0.25f}, {0.125f, 0.125f}};
const res::UvFrame kDefaultUvFrame{};

// Vertices 0 to 3 keep whatever they hold; only their duplicates 4 and 5 are refreshed from them.
void SetUvKeep(std::uint8_t* uvOut, const prim::UvState&, const res::TextureLayer&, std::int32_t stride)
{
    CopyVertex(uvOut, stride, 4, 0);
    CopyVertex(uvOut, stride, 5, 2);
}

void SetUvFull(std::uint8_t* uvOut, const prim::UvState&, const res::TextureLayer&, std::int32_t stride)
{
    Rectangle(uvOut, stride, 0.0f, 0.0f, 1.0f, 1.0f);
}

namespace Quad {

void SetUvPatternCell(std::uint8_t* uvOut, const prim::UvState& state, const res::TextureLayer& layer,
                      std::int32_t stride)
{
    const UvPattern& pattern = PatternOf(layer.uvPattern);
    // Masking with cellCount - 1 wraps the index into the pattern, through the unsigned cast also
    // for negatives: with 16 cells index 18 gives cell 2 and index -1 gives cell 15.
    const auto k = static_cast<std::int32_t>(static_cast<std::uint32_t>(state.index) &
                                             static_cast<std::uint32_t>(pattern.cellCount - 1));
    Rectangle(uvOut, stride, pattern.cells[2 * k], pattern.cells[2 * k + 1], pattern.cellWidth, pattern.cellHeight);
}

void SetUvScroll(std::uint8_t* uvOut, const prim::UvState& state, const res::TextureLayer& layer, std::int32_t stride)
{
    float width;
    float height;
    // The rectangle is the size of the first frame when a frame table exists, otherwise the
    // division's cell, offset by the scroll position.
    if (layer.uvFrameTable.count > 0) {
        const res::UvFrame first = layer.uvFrameTable.GetOrDefault(0);
        width = first.width;
        height = first.height;
    } else {
        const std::int32_t division = layer.uvPattern >= 0 && layer.uvPattern < kUvPatternCount ? layer.uvPattern : 0;
        width = UvCellSizeTable[division][0];
        height = UvCellSizeTable[division][1];
    }
    Rectangle(uvOut, stride, state.scrollU, state.scrollV, width, height);
}

void SetUvFrame(std::uint8_t* uvOut, const prim::UvState& state, const res::TextureLayer& layer, std::int32_t stride)
{
    // An empty frame table leaves the earlier coordinates in place.
    if (layer.uvFrameTable.count <= 0) {
        SetUvKeep(uvOut, state, layer, stride);
        return;
    }
    const res::UvFrame frame = layer.uvFrameTable.GetOrDefault(state.index);
    Rectangle(uvOut, stride, frame.u, frame.v, frame.width, frame.height);
}

UvFunction UvFunctionFor(std::int32_t uvMode)
{
    switch (uvMode) {
    case 1: return SetUvPatternCell;
    case 2: return SetUvScroll;
    case 3: return SetUvFrame;
    case 4: return SetUvFull;
    default: return SetUvKeep;
    }
}

}  // namespace Quad

namespace Stripe {
namespace {

// Writes the point's two vertices, left edge u0 and right edge u1, at the same v.
void Pair(std::uint8_t* uvOut, std::int32_t stride, float u0, float u1, float v)
{
    Put(uvOut, stride, 0, u0, v);
    Put(uvOut, stride, 1, u1, v);
}

}  // namespace

// Writes nothing: a stripe point has no duplicate vertices to refresh.
void SetUvKeep(std::uint8_t*, const prim::UvState&, const res::TextureLayer&, float, std::int32_t) {}

void SetUvPatternCell(std::uint8_t* uvOut, const prim::UvState& state, const res::TextureLayer& layer, float t,
                      std::int32_t stride)
{
    const UvPattern& pattern = PatternOf(layer.uvPattern);
    const auto k = static_cast<std::int32_t>(static_cast<std::uint32_t>(state.index) &
                                             static_cast<std::uint32_t>(pattern.cellCount - 1));
    const float left = pattern.cells[2 * k];
    // v runs down the cell as t goes from 0 to 1; pattern 3, cell 3 at t = 0.5 gives u from 0.5 to
    // 1.0 and v = 0.5 + 0.5 x 0.5 = 0.75.
    Pair(uvOut, stride, left, left + pattern.cellWidth, pattern.cells[2 * k + 1] + t * pattern.cellHeight);
}

void SetUvScroll(std::uint8_t* uvOut, const prim::UvState& state, const res::TextureLayer& layer, float t,
                 std::int32_t stride)
{
    const std::int32_t division = layer.uvPattern >= 0 && layer.uvPattern < kUvPatternCount ? layer.uvPattern : 0;
    // u spans one cell width from scrollU, while v advances by t unscaled, so the stripe covers a
    // full texture height.
    Pair(uvOut, stride, state.scrollU, state.scrollU + UvCellSizeTable[division][0], state.scrollV + t);
}

void SetUvFrame(std::uint8_t* uvOut, const prim::UvState& state, const res::TextureLayer& layer, float t,
                std::int32_t stride)
{
    const res::UvFrame frame = layer.uvFrameTable.GetOrDefault(state.index);
    // u spans the frame's width and v moves down the frame's height with t.
    Pair(uvOut, stride, frame.u, frame.u + frame.width, frame.v + t * frame.height);
}

void SetUvFull(std::uint8_t* uvOut, const prim::UvState&, const res::TextureLayer&, float t, std::int32_t stride)
{
    Pair(uvOut, stride, 0.0f, 1.0f, t);
}

StripeUvFunction UvFunctionFor(std::int32_t uvMode)
{
    switch (uvMode) {
    case 1: return SetUvPatternCell;
    case 2: return SetUvScroll;
    case 3: return SetUvFrame;
    case 4: return SetUvFull;
    default: return SetUvKeep;
    }
}

// The denominator is at least 1, so one or zero points give a step of 1 rather than a division by
// zero; 5 points give 0.25, so t = 0, 0.25, ... 1.
float StripeStep(std::int32_t points) { return 1.0f / static_cast<float>(std::max(points - 1, 1)); }

}  // namespace Stripe
}  // namespace pfx::draw
