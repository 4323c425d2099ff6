#pragma once

// Texture coordinates of one texture layer of a primitive's vertices, one function per
// texture-coordinate mode (0 keep, 1 pattern cell, 2 scroll, 3 frame table, 4 full texture).
// The Quad and Particle forms fill six (u, v) pairs (vertex 4 = vertex 0, vertex 5 = vertex 2)
// at `stride` bytes apart; the Stripe forms fill the two pairs of one stripe point.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/data/QuadRecord.h"

namespace pfx {
class DrawInfo;
}

namespace pfx::draw {

struct UvPattern {
    std::int32_t cellCount;
    float cellWidth;
    float cellHeight;
    const float* cells;  // cellCount (u, v) pairs, row by row from the top left
};

inline constexpr std::int32_t kUvPatternCount = 6;
// Indexed by the layer's uvPattern (0-5).
extern const UvPattern* const UvPatternTable[kUvPatternCount];
extern const float UvCellSizeTable[kUvPatternCount][2];
// The whole texture.
extern const res::UvFrame kDefaultUvFrame;

// The layer's settings and the primitive's state, as every form reads them.
using UvFunction = void (*)(std::uint8_t* uvOut, const prim::UvState& state, const res::TextureLayer& layer,
                            std::int32_t stride);
using StripeUvFunction = void (*)(std::uint8_t* uvOut, const prim::UvState& state, const res::TextureLayer& layer,
                                  float t, std::int32_t stride);

void SetUvKeep(std::uint8_t* uvOut, const prim::UvState&, const res::TextureLayer&, std::int32_t stride);
void SetUvFull(std::uint8_t* uvOut, const prim::UvState&, const res::TextureLayer&, std::int32_t stride);

namespace Quad {
void SetUvPatternCell(std::uint8_t* uvOut, const prim::UvState& state, const res::TextureLayer& layer,
                      std::int32_t stride);
void SetUvScroll(std::uint8_t* uvOut, const prim::UvState& state, const res::TextureLayer& layer, std::int32_t stride);
void SetUvFrame(std::uint8_t* uvOut, const prim::UvState& state, const res::TextureLayer& layer, std::int32_t stride);
// The function of a uvMode; keep for values outside 0-4 (the loader refuses them).
UvFunction UvFunctionFor(std::int32_t uvMode);

// Calls `uv`, with the full texture (the common case) written in place instead: the writers'
// loops call this once per primitive.
[[gnu::always_inline]] inline void PutUv(UvFunction uv, std::uint8_t* uvOut, const prim::UvState& state, const res::TextureLayer& layer,
                  std::int32_t stride)
{
    if (uv != &SetUvFull) {
        uv(uvOut, state, layer, stride);
        return;
    }
    // (0, 0), (0, 1), (1, 1), (1, 0), then vertex 0's and vertex 2's again.
    static constexpr float kFull[6][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}, {1, 1}};
    for (int v = 0; v < 6; ++v) {
        std::memcpy(uvOut + static_cast<std::ptrdiff_t>(stride) * v, kFull[v], 8);
    }
}
}  // namespace Quad

// Particles use the Quad forms on their own records and states.
namespace Particle {
using Quad::SetUvFrame;
using Quad::SetUvPatternCell;
using Quad::SetUvScroll;
}  // namespace Particle

namespace Stripe {
void SetUvKeep(std::uint8_t*, const prim::UvState&, const res::TextureLayer&, float, std::int32_t);
void SetUvPatternCell(std::uint8_t* uvOut, const prim::UvState& state, const res::TextureLayer& layer, float t,
                      std::int32_t stride);
void SetUvScroll(std::uint8_t* uvOut, const prim::UvState& state, const res::TextureLayer& layer, float t,
                 std::int32_t stride);
void SetUvFrame(std::uint8_t* uvOut, const prim::UvState& state, const res::TextureLayer& layer, float t,
                std::int32_t stride);
void SetUvFull(std::uint8_t* uvOut, const prim::UvState& state, const res::TextureLayer& layer, float t,
               std::int32_t stride);
StripeUvFunction UvFunctionFor(std::int32_t uvMode);
// The coordinate of each point of a stripe of n points whose first written point is s.
float StripeStep(std::int32_t points);
}  // namespace Stripe

}  // namespace pfx::draw
