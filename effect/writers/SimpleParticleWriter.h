#pragma once

// The SimpleParticle emitter's draw: one 20-byte point-sprite vertex per listed primitive
// (world x, y, z, point size, colour bytes blue, green, red, alpha), written straight or with
// red, green and blue multiplied by alpha, whatever the blend mode.

#include <cstdint>

#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/data/SimpleParticleRecord.h"

namespace pfx::draw::SimpleParticle {

inline constexpr std::int32_t kVertexBytes = 20;

// Each writes 20 x liveCount bytes from out on, primitives in list order; nothing for a
// count of 0 or less.
void WriteVertices_Straight(const prim::simpleparticle::Primitive* prims, const std::int32_t* liveIndices,
                            std::int32_t liveCount, std::uint8_t* out);
void WriteVertices_Premultiplied(const prim::simpleparticle::Primitive* prims, const std::int32_t* liveIndices,
                                 std::int32_t liveCount, std::uint8_t* out);

// The premultiplied writer when the flag is 1, else the straight one; then, when the node has
// a collision child, every listed primitive's world position is recorded.
void WriteVertices(const res::SimpleParticle& res, std::uint8_t* out, prim::simpleparticle::Primitive* prims,
                   std::int32_t liveCount, const std::int32_t* liveIndices, std::uint8_t premultiplied);

}  // namespace pfx::draw::SimpleParticle
