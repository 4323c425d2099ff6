#include "effect/runtime/instance/Records.h"

#include "effect/runtime/fxsln/ImageLayout.h"
#include "effect/runtime/instance/Collision.h"
#include "effect/runtime/instance/Primitive.h"

namespace pfx::prim {

std::int64_t PrimitiveBytes(std::int32_t kind)
{
    switch (kind) {
    case fxsln::kNull: return sizeof(null::Primitive);
    case fxsln::kQuad: return sizeof(quad::Primitive);
    case fxsln::kParticle:
    case fxsln::kSimpleParticle:
    case fxsln::kMassParticle:
    case fxsln::kModel:
    case fxsln::kStripe: return sizeof(Placeholder);
    default: return 0;
    }
}

// Modifier states belong to the modifier code; each kind keeps room for one block.
std::int64_t ModifierStateBytes(std::int32_t kind)
{
    if (kind == fxsln::kCollision) {
        return sizeof(obj::modifier::Collision::State);
    }
    // The other modifier kinds keep a block of this size until their states are built.
    return fxsln::IsModifier(kind) ? 80 : 0;
}

}  // namespace pfx::prim
