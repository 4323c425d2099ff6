#pragma once

// Initialisation and per-step update of Quad primitives: the shared placement set-up, then
// colours, alpha, texture-coordinate state and corners; each step ageing, the live test,
// motion per channel, texture-coordinate animation and the colour, alpha and corner curves.
// Initialisation draws from a copy of the emitter's generator, the update's texture picks
// from the emitter's own.

#include <cstdint>

#include "effect/runtime/instance/Primitive.h"
#include "effect/runtime/instance/QuadRecord.h"

namespace pfx {
class UpdateInfo;
struct Random;
}  // namespace pfx

namespace pfx::prim::quad {

struct PrimitiveManipulator {
    // Pool entries [first, last); nodeIndex names the curve identities.
    static void Initialize(Primitive* pool, std::int32_t first, std::int32_t last, const res::Quad& record,
                           Random generator, std::int32_t nodeIndex);
    // Ages [first, last), writes live indices at the cursor, returns how many it listed.
    static std::int32_t Update(Primitive* pool, std::int32_t first, std::int32_t last, std::int32_t*& cursor,
                               const UpdateInfo& info, const res::Quad& record, Random& generator,
                               std::int32_t nodeIndex);
    // The motion, texture and colour steps of one live primitive (t its normalised age).
    static void Move(Primitive& p, const res::Quad& record, float dt, std::uint32_t target);
    static void AnimateUv(Primitive& p, const res::Quad& record, float dt, Random& generator);
    static void Colour(Primitive& p, const res::Quad& record, std::uint32_t target);
};

}  // namespace pfx::prim::quad
