#include "effect/runtime/instance/Records.h"

#include "effect/runtime/fxsln/ImageLayout.h"

namespace pfx::prim {

std::int64_t PrimitiveBytes(std::int32_t kind)
{
    switch (kind) {
    case fxsln::kNull: return 160;
    case fxsln::kQuad: return 320;
    case fxsln::kParticle: return 256;
    case fxsln::kSimpleParticle: return 128;
    case fxsln::kMassParticle: return 64;
    case fxsln::kModel: return 288;
    case fxsln::kStripe: return 224;
    default: return 0;
    }
}

std::int64_t ModifierStateBytes(std::int32_t kind) { return fxsln::IsModifier(kind) ? 80 : 0; }

}  // namespace pfx::prim
