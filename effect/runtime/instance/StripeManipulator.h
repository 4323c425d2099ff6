#pragma once

// Initialisation and per-step update of Stripe points: the Quad's algorithms (QuadSteps.h) over
// the Stripe record's offset view, with two edge colours (`sameEdgeColours` copies the first
// into the second), no corners and no uniform scale. The generation step hands the stripe's
// seed as the colour seed when `colourPerStripe` is set, so all points of one stripe get the
// same colours.

#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/data/StripeRecord.h"
#include "effect/runtime/instance/QuadSteps.h"

namespace pfx::prim {

template <>
struct KindSteps<stripe::Primitive> {
    static math::Vector* Colours(stripe::Primitive& p) { return p.edgeColour; }
    static void Birth(stripe::Primitive&, const res::Stripe&, Random&) {}
    static void Motion(stripe::Primitive&, const res::Stripe&, float) {}
    static void Shape(stripe::Primitive&, const res::Stripe&, float) {}
};

extern template struct QuadSteps<stripe::Primitive, res::Stripe>;

namespace stripe {
struct PrimitiveManipulator : QuadSteps<Primitive, res::Stripe> {};
}  // namespace stripe

}  // namespace pfx::prim
