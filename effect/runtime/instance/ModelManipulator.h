#pragma once

// Initialisation and per-step update of Model primitives: the Quad's algorithms (QuadSteps.h)
// over the Model record's offset view, with one colour, no texture layers and no corners, plus
// the texture offset, which scrolls once per step (not scaled by the rate).

#include "effect/runtime/data/ModelRecord.h"
#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/instance/QuadSteps.h"

namespace pfx::prim {

template <>
struct KindSteps<model::Primitive> {
    static math::Vector* Colours(model::Primitive& p) { return &p.colour; }
    // The movement is cleared too, so the direction writers never read a reused entry's.
    static void Birth(model::Primitive& p, const res::Model&, Random&)
    {
        p.textureScroll[0] = 0.0f;
        p.textureScroll[1] = 0.0f;
        p.motionDelta = math::Vector{0, 0, 0, 1};
    }
    static void Motion(model::Primitive& p, const res::Model& q, float)
    {
        p.textureScroll[0] += q.textureScrollSpeed[0];
        p.textureScroll[1] += q.textureScrollSpeed[1];
    }
    static void Shape(model::Primitive&, const res::Model&, float) {}
};

namespace model {
struct PrimitiveManipulator : QuadSteps<Primitive, res::Model> {};
}  // namespace model

}  // namespace pfx::prim
