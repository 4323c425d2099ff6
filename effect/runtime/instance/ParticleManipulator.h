#pragma once

// Initialisation and per-step update of Particle primitives: the Quad's algorithms (QuadSteps.h)
// over the Particle record's offset view, with one colour and no corners.

#include "effect/runtime/data/ParticleRecord.h"
#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/instance/QuadSteps.h"

namespace pfx::prim {

template <>
struct KindSteps<particle::Primitive> {
    static math::Vector* Colours(particle::Primitive& p) { return &p.colour; }
    static void Birth(particle::Primitive&, const res::Particle&, Random&) {}
    static void Motion(particle::Primitive&, const res::Particle&, float) {}
    static void Shape(particle::Primitive&, const res::Particle&, float) {}
};

extern template struct QuadSteps<particle::Primitive, res::Particle>;

namespace particle {
struct PrimitiveManipulator : QuadSteps<Primitive, res::Particle> {};
}  // namespace particle

}  // namespace pfx::prim
