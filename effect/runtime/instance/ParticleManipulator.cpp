/*
 * Instantiates the Quad steps for Particle primitives, matching the header's extern declaration.
 */
#include "effect/runtime/instance/ParticleManipulator.h"

namespace pfx::prim {

template struct QuadSteps<particle::Primitive, res::Particle>;

}  // namespace pfx::prim
