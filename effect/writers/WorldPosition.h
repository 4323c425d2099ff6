#pragma once

// A primitive's world position as the dispatchers record it: its local position times its
// parent matrix (four components), with the modifier pass's displacement added to x, y, z.

#include "effect/runtime/math/Matrix.h"
#include "effect/runtime/math/Vector.h"

namespace pfx::draw {

template <class P>
math::Vector WorldPosition(const P& p)
{
    const math::Matrix& M = *p.parentMatrix;
    const math::Vector& q = p.position;
    math::Vector W{q.x * M.m[0] + q.y * M.m[4] + q.z * M.m[8] + q.w * M.m[12],
                   q.x * M.m[1] + q.y * M.m[5] + q.z * M.m[9] + q.w * M.m[13],
                   q.x * M.m[2] + q.y * M.m[6] + q.z * M.m[10] + q.w * M.m[14],
                   q.x * M.m[3] + q.y * M.m[7] + q.z * M.m[11] + q.w * M.m[15]};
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

}  // namespace pfx::draw
