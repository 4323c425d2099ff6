#pragma once

// The primitive record type of each emitter kind, for code written once over all of them, and
// the kinds whose primitives have a manipulator (the Quad's algorithms for the kinds of its
// layout, SimpleParticle its own) with their manipulator and record types.

#include <cstdint>
#include <variant>

#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/fxsln/ImageLayout.h"
#include "effect/runtime/instance/ModelManipulator.h"
#include "effect/runtime/instance/ParticleManipulator.h"
#include "effect/runtime/instance/QuadManipulator.h"
#include "effect/runtime/instance/SimpleParticleManipulator.h"
#include "effect/runtime/instance/StripeManipulator.h"

namespace pfx::obj::emitter {

// Calls visit with a null pointer of the kind's primitive record type.
template <class Visit>
void WithRecord(std::int32_t kind, Visit&& visit)
{
    if (kind == fxsln::kQuad) {
        visit(static_cast<prim::quad::Primitive*>(nullptr));
    } else if (kind == fxsln::kParticle) {
        visit(static_cast<prim::particle::Primitive*>(nullptr));
    } else if (kind == fxsln::kStripe) {
        visit(static_cast<prim::stripe::Primitive*>(nullptr));
    } else if (kind == fxsln::kModel) {
        visit(static_cast<prim::model::Primitive*>(nullptr));
    } else if (kind == fxsln::kSimpleParticle) {
        visit(static_cast<prim::simpleparticle::Primitive*>(nullptr));
    } else {
        visit(static_cast<prim::Placeholder*>(nullptr));
    }
}

// Calls visit with a null pointer of the kind's PrimitiveManipulator (which names its
// Primitive and Record types); false for kinds without one.
template <class Visit>
bool WithManipulator(std::int32_t kind, Visit&& visit)
{
    switch (kind) {
    case fxsln::kQuad: visit(static_cast<prim::quad::PrimitiveManipulator*>(nullptr)); return true;
    case fxsln::kParticle: visit(static_cast<prim::particle::PrimitiveManipulator*>(nullptr)); return true;
    case fxsln::kStripe: visit(static_cast<prim::stripe::PrimitiveManipulator*>(nullptr)); return true;
    case fxsln::kModel: visit(static_cast<prim::model::PrimitiveManipulator*>(nullptr)); return true;
    case fxsln::kSimpleParticle:
        visit(static_cast<prim::simpleparticle::PrimitiveManipulator*>(nullptr));
        return true;
    default: return false;
    }
}

// The record a manipulator reads, made once per pass when first needed.
using ManipulatedRecord =
    std::variant<std::monostate, res::Quad, res::Particle, res::Stripe, res::Model, res::SimpleParticle>;

// The colour seed of a stripe: the kept seed plus the generator record's index, when the record
// asks for one colour per stripe; null for every other kind.
template <class R>
const std::uint32_t* ColourSeed(const R& record, const std::uint32_t& stripeSeed)
{
    if constexpr (requires { record.colourPerStripe; }) {
        return record.colourPerStripe ? &stripeSeed : nullptr;
    } else {
        return nullptr;
    }
}

// An emitter's kept record (Base::kindRecord).
struct KindRecord {
    ManipulatedRecord record;
};

template <class R>
const R& RecordOnce(ManipulatedRecord& held, const fxsln::Image& image, const fxsln::Image::Record& record)
{
    if (const R* made = std::get_if<R>(&held)) {
        return *made;
    }
    return held.template emplace<R>(image, record);
}

}  // namespace pfx::obj::emitter
