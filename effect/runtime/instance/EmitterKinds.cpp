/*
 * Holds one constant row per emitter kind, indexed by the kind minus kQuad, and hands it out
 * through KindOf. Each row carries the primitive size, the record offsets, the device flag, a
 * placement constructor and a vertex pass. A kind that is no emitter gets a fallback row instead.
 * A compile-time check keeps the rows in kind order, so that the subtraction picks the right row.
 */
#include "effect/runtime/instance/EmitterKinds.h"

#include <array>
#include <new>

namespace pfx::obj::emitter {
namespace {

template <class Object>
Base* Construct(void* memory)
{
    // Builds the concrete emitter in memory the caller supplies; the object is destroyed in place,
    // not deleted.
    return new (memory) Object();
}

void WriteSimpleParticleVertices(Base& emitter, const DrawInfo& pass)
{
    // Adapts the member pass to the row's free-function pointer; the cast holds because only the
    // SimpleParticle row points here.
    static_cast<SimpleParticle&>(emitter).WriteVertices(pass);
}

void WriteMassParticleVertices(Base& emitter, const DrawInfo& pass)
{
    static_cast<MassParticle&>(emitter).WriteVertices(pass);
}

void WriteStripeVertices(Base& emitter, const DrawInfo& pass) { emitter.WriteStripeVertices(pass); }

void WriteNoVertices(Base&, const DrawInfo&) {}

// By kind, from kQuad on.
constexpr std::array<EmitterKind, 6> kKinds = {{
    // kind, primitive bytes, seed mode, inheritance modes, on the device, object, vertex pass
    {fxsln::kQuad, sizeof(prim::quad::Primitive), 120, 92, false, Construct<Quad>, WriteQuadVertices},
    {fxsln::kParticle, sizeof(prim::particle::Primitive), 120, 92, false, Construct<Particle>, WriteParticleVertices},
    {fxsln::kSimpleParticle, sizeof(prim::simpleparticle::Primitive), 120, 92, false, Construct<SimpleParticle>,
     WriteSimpleParticleVertices},
    {fxsln::kMassParticle, sizeof(prim::massparticle::Primitive), 104, 92, true, Construct<MassParticle>,
     WriteMassParticleVertices},
    {fxsln::kModel, sizeof(prim::model::Primitive), 120, 92, false, Construct<Model>, WriteModelVertices},
    {fxsln::kStripe, sizeof(prim::stripe::Primitive), 116, 88, false, Construct<Stripe>, WriteStripeVertices},
}};

// Returned for every kind that is no emitter: primitiveBytes 0 and a null construct mark it, and
// its vertex pass does nothing.
constexpr EmitterKind kNoEmitter = {0, 0, 120, 92, false, nullptr, WriteNoVertices};

constexpr bool InKindOrder()
{
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        if (kKinds[i].kind != fxsln::kQuad + static_cast<std::int32_t>(i)) {
            return false;
        }
    }
    return true;
}
static_assert(InKindOrder(), "the rows follow the kinds");

}  // namespace

const EmitterKind& KindOf(std::int32_t kind)
{
    // For example, kParticle lands on index 1, the second row, as the static_assert guarantees.
    return fxsln::IsEmitter(kind) ? kKinds[static_cast<std::size_t>(kind - fxsln::kQuad)] : kNoEmitter;
}

}  // namespace pfx::obj::emitter
