#pragma once

// A primitive's world position (its position through the parent matrix, all four components,
// plus the modifier offset on x, y, z) and the record the dispatchers keep of it between
// vertex passes. Quad, Particle, Model and Stripe primitives share the fields this reads.

#include <cstdint>

#include "effect/runtime/math/Matrix.h"

namespace pfx::draw {

// Inlined into every writer loop: called once per primitive, the call costs more than the sums.
template <class P>
[[gnu::always_inline]] inline math::Vector WorldPosition(const P& p)
{
    math::Vector W = math::TransformRow(p.position, *p.parentMatrix);
    W.x += p.modifierOffset.x;
    W.y += p.modifierOffset.y;
    W.z += p.modifierOffset.z;
    return W;
}

// Whether w differs from the recorded position in any component (a NaN counts as a difference).
inline bool Moved(const math::Vector& w, const math::Vector& previous)
{
    return !(w.x == previous.x && w.y == previous.y && w.z == previous.z && w.w == previous.w);
}

// For each listed primitive whose world position differs from the recorded one in any
// component: the step into motionDelta when it keeps one, then the new record.
template <bool KeepsDelta, class P>
void RecordWorldPositions(P* prims, const std::int32_t* liveSlice, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i) {
        P& p = prims[liveSlice[i]];
        const math::Vector W = WorldPosition(p);
        const math::Vector& previous = p.previousWorldPosition;
        if (!Moved(W, previous)) {
            continue;
        }
        if constexpr (KeepsDelta) {
            p.motionDelta.x = W.x - previous.x;
            p.motionDelta.y = W.y - previous.y;
            p.motionDelta.z = W.z - previous.z;
        }
        p.previousWorldPosition = W;
    }
}

}  // namespace pfx::draw
