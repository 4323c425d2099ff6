/*
 * Gives byte sizes by node kind: a primitive record's size comes from the null primitive or the
 * emitter kind table, and a modifier's per-target state size from the modifier table.
 */
#include "effect/runtime/instance/Records.h"

#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/fxsln/ImageLayout.h"
#include "effect/runtime/instance/EmitterKinds.h"
#include "effect/runtime/instance/ModifierChildren.h"

namespace pfx::prim {

std::int64_t PrimitiveBytes(std::int32_t kind)
{
    // The null kind has no emitter kind entry, so its size is taken from the null primitive type
    // directly.
    return kind == fxsln::kNull ? static_cast<std::int64_t>(sizeof(null::Primitive))
                                : obj::emitter::KindOf(kind).primitiveBytes;
}

std::int64_t ModifierStateBytes(std::int32_t kind) { return obj::modifier::StateBytes(kind); }

}  // namespace pfx::prim
