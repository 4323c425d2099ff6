#pragma once

// The Particle's writer pieces: particles always face the view, so their quads lie in the
// plane of the camera's rows 0 and 1, turned by the particle's roll.

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/instance/Primitive.h"
#include "effect/runtime/math/Vector.h"

namespace pfx::draw {

struct Particle {
    // The two half-diagonal directions of a particle's quad: with a = -roll - pi/4,
    // A = (sin a, cos a) and B = (-cos a, sin a) carried by camera rows 0 and 1; w 1.
    static void CornerAxes(const prim::particle::Primitive& particle, const DrawInfo& pass, math::Vector& axisA,
                           math::Vector& axisB);
};

}  // namespace pfx::draw
