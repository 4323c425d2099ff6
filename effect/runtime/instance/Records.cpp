#include "effect/runtime/instance/Records.h"

#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/fxsln/ImageLayout.h"
#include "effect/runtime/instance/ModifierChildren.h"

namespace pfx::prim {

std::int64_t PrimitiveBytes(std::int32_t kind)
{
    switch (kind) {
    case fxsln::kNull: return sizeof(null::Primitive);
    case fxsln::kQuad: return sizeof(quad::Primitive);
    case fxsln::kParticle: return sizeof(particle::Primitive);
    case fxsln::kSimpleParticle: return sizeof(simpleparticle::Primitive);
    case fxsln::kMassParticle: return sizeof(massparticle::Primitive);
    case fxsln::kModel: return sizeof(model::Primitive);
    case fxsln::kStripe: return sizeof(stripe::Primitive);
    default: return 0;
    }
}

std::int64_t ModifierStateBytes(std::int32_t kind) { return obj::modifier::StateBytes(kind); }

}  // namespace pfx::prim
