#pragma once

// Initialisation and per-step update of Quad primitives: the Quad's algorithms (QuadSteps.h)
// over the Quad record, with the Quad's own steps: four corner colours, and corners set at
// birth by cornerMode and each step from the size curve.

#include <cstdint>

#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/data/QuadRecord.h"
#include "effect/runtime/instance/QuadSteps.h"

namespace pfx::prim {

template <>
struct KindSteps<quad::Primitive> {
    static math::Vector* Colours(quad::Primitive& p) { return p.cornerColour; }
    static void Birth(quad::Primitive& p, const res::Quad& q, Random& generator);
    static void Motion(quad::Primitive&, const res::Quad&, float) {}
    static bool Shapes(const res::Quad& q) { return q.cornerMode == 1; }
    static void Shape(quad::Primitive& p, const res::Quad& q, float t)
    {
        if (Shapes(q)) {
            SizeCorners(p, q, t);
        }
    }
    // What Shape touches besides the steps every kind shares, for the step's prefetch.
    template <class Add>
    static void Touched(quad::Primitive& p, const res::Quad& q, Add&& add)
    {
        if (Shapes(q)) {
            add(p.corners, sizeof(p.corners));
        }
    }
    // The corners from the size curve at t.
    static void SizeCorners(quad::Primitive& p, const res::Quad& q, float t);
};

extern template struct QuadSteps<quad::Primitive, res::Quad>;

namespace quad {
struct PrimitiveManipulator : QuadSteps<Primitive, res::Quad> {};
}  // namespace quad

}  // namespace pfx::prim
