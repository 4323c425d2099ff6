#pragma once

// Birth and per-step update of MassParticle generation records. A record stands for a whole
// GPU particle system: it only ages, loops when asked, and tells the device side whether a
// simulation step is due (stepped), at which rate and with which count factor.

#include <cstdint>

#include "effect/runtime/data/MassParticleRecord.h"
#include "effect/runtime/data/Primitive.h"

namespace pfx {
class UpdateInfo;
}  // namespace pfx

namespace pfx::prim::massparticle {

struct PrimitiveManipulator {
    // Pool entries [first, last): life = the sum of the record's five integers (16.16), age 0,
    // the birth values of the device side's factors. No random draws.
    static void Initialize(Primitive* pool, std::int32_t first, std::int32_t last, const res::MassParticle& record);
    // Ages [first, last), writes the listed indices at the cursor, returns how many it listed.
    static std::int32_t Update(Primitive* pool, std::int32_t first, std::int32_t last, std::int32_t*& cursor,
                               const UpdateInfo& info, const res::MassParticle& record);
};

}  // namespace pfx::prim::massparticle
