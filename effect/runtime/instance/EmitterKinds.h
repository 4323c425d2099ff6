#pragma once

// What differs between the emitter kinds, in one place. EmitterKind is a row per kind of the
// facts code over all kinds asks for (record offsets, the primitive's size, the object, the
// vertex pass); SteppedKinds lists, per kind whose primitives are stepped here, the emitter
// object and the manipulator that names the primitive and record types. Adding a kind means a
// row and, when its primitives step on the host, an entry of the list.

#include <cstdint>
#include <tuple>
#include <variant>

#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/fxsln/ImageLayout.h"
#include "effect/runtime/instance/Emitter.h"
#include "effect/runtime/instance/KindList.h"
#include "effect/runtime/instance/ModelManipulator.h"
#include "effect/runtime/instance/ParticleManipulator.h"
#include "effect/runtime/instance/QuadManipulator.h"
#include "effect/runtime/instance/SimpleParticleManipulator.h"
#include "effect/runtime/instance/StripeManipulator.h"

namespace pfx::obj::emitter {

struct EmitterKind {
    std::int32_t kind;
    std::int64_t primitiveBytes;  // one primitive record; 0 for a kind that is no emitter
    std::uint32_t seedMode;  // record offset of the seed mode (the fixed seed follows it)
    std::uint32_t inheritanceModes;  // record offset of the position, rotation and scale modes
    // MassParticle: the device simulates the particles; a generator starts one system, and the
    // emitter keeps neither life blocks nor modifier states.
    bool simulatedOnDevice;
    Base* (*construct)(void* memory);  // in memory of kMaxObjectBytes; null for no emitter
    void (*writeVertices)(Base& emitter, const DrawInfo& pass);
};

// The kind's row; a kind that is no emitter gets a row that constructs nothing and writes no
// vertices.
const EmitterKind& KindOf(std::int32_t kind);

// The vertex passes of the rows (EmitterVertices.cpp, SimpleParticleVertices.cpp,
// StripeVertices.cpp, MassParticleVertices.cpp); each returns at once without live primitives.
void WriteQuadVertices(Base& emitter, const DrawInfo& pass);
void WriteParticleVertices(Base& emitter, const DrawInfo& pass);
void WriteModelVertices(Base& emitter, const DrawInfo& pass);

template <class Object, class Manipulator>
struct SteppedKind {
    static constexpr std::int32_t kKind = Object::kKind;
    using PrimitiveManipulator = Manipulator;
    using Primitive = typename Manipulator::Primitive;
};

using SteppedKinds = std::tuple<SteppedKind<Quad, prim::quad::PrimitiveManipulator>,
                                SteppedKind<Particle, prim::particle::PrimitiveManipulator>,
                                SteppedKind<SimpleParticle, prim::simpleparticle::PrimitiveManipulator>,
                                SteppedKind<Model, prim::model::PrimitiveManipulator>,
                                SteppedKind<Stripe, prim::stripe::PrimitiveManipulator>>;

// Calls visit with a pointer to the kind's SteppedKind; false for the other kinds.
template <class Visit>
bool WithSteppedKind(std::int32_t kind, Visit&& visit)
{
    return WithKindEntry<SteppedKinds>(kind, visit);
}

// Calls visit with a null pointer of the kind's primitive record type (Placeholder for the
// kinds not stepped here).
template <class Visit>
void WithRecord(std::int32_t kind, Visit&& visit)
{
    const bool stepped = WithSteppedKind(kind, [&](auto* entry) {
        visit(static_cast<typename std::remove_pointer_t<decltype(entry)>::Primitive*>(nullptr));
    });
    if (!stepped) {
        visit(static_cast<prim::Placeholder*>(nullptr));
    }
}

// Calls visit with a null pointer of the kind's PrimitiveManipulator (which names its
// Primitive and Record types); false for kinds without one.
template <class Visit>
bool WithManipulator(std::int32_t kind, Visit&& visit)
{
    return WithSteppedKind(kind, [&](auto* entry) {
        visit(static_cast<typename std::remove_pointer_t<decltype(entry)>::PrimitiveManipulator*>(nullptr));
    });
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
