#pragma once

// What a MassParticle emitter's vertex pass hands on: with a sorting image one draw-list entry
// per listed generation record (8 bytes of the node's vertex space each, nothing written
// there), and per generator the fill of the node's GPU-particle draw record. A node has one
// draw record, so with several generators the last one filled wins. Thread: the instance's.

#include <cstdint>

#include "effect/runtime/data/DrawList.h"
#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/math/Vector.h"

namespace pfx {
class DrawInfo;
struct GpuParticleState;
}  // namespace pfx

namespace pfx::draw::MassParticle {

inline constexpr std::uint32_t kBytesPerRecord = 8;

// For each listed record in list order: its depth key (the origin of its parent matrix, no
// modifier offset), then one entry {nodeIndex, 1, vertexBase + k x 8, depth}. Unsorted.
void AppendDrawEntries(const DrawInfo& pass, DrawList& list, prim::massparticle::Primitive* pool,
                       std::int32_t count, const std::int32_t* liveIndices, std::uint32_t nodeIndex,
                       std::uint32_t vertexBase);

// Fills the node's draw record from pool record 0 (matrix, scale, the pool itself) and from
// the generator's first listed record (its stepped flag, which is then cleared).
void MakeDrawEntry(const std::int32_t* liveSlice, prim::massparticle::Primitive* pool, GpuParticleState& drawRecord,
                   const math::Vector* parentColour, std::uint8_t premultiplied);

}  // namespace pfx::draw::MassParticle
