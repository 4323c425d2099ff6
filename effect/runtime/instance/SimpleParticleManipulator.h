#pragma once

// Initialisation and per-step update of SimpleParticle primitives: the shared life block,
// emission shape and translation, then the point size and the one colour. Initialisation
// draws from a copy of the emitter's generator; the update draws nothing. A mode value outside
// its range leaves its own channel alone (point size, translation) or the colour and alpha
// (colourMode and alphaMode outside 0-1).

#include <cstdint>

#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/data/SimpleParticleRecord.h"

namespace pfx {
class UpdateInfo;
struct Random;
}  // namespace pfx

namespace pfx::prim::simpleparticle {

struct PrimitiveManipulator {
    using Primitive = simpleparticle::Primitive;
    using Record = res::SimpleParticle;

    // Pool entries [first, last) and their life blocks (lives, same index); nodeIndex names the
    // curve identities. The colour seed is a stripe's; points take none.
    static void Initialize(Primitive* pool, Life* lives, std::int32_t first, std::int32_t last,
                           const res::SimpleParticle& record, Random generator, std::int32_t nodeIndex,
                           const std::uint32_t* colourSeed = nullptr);
    // Ages [first, last), writes live indices at the cursor, returns how many it listed. The
    // emitter's generator is taken as by every manipulator; nothing here draws from it.
    static std::int32_t Update(Primitive* pool, Life* lives, std::int32_t first, std::int32_t last,
                               std::int32_t*& cursor, const UpdateInfo& info, const res::SimpleParticle& record,
                               Random& generator, std::int32_t nodeIndex);
};

}  // namespace pfx::prim::simpleparticle
