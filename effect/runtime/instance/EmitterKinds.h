#pragma once

// The primitive record type of each emitter kind, for code written once over all of them.

#include <cstdint>

#include "effect/runtime/fxsln/ImageLayout.h"
#include "effect/runtime/instance/Primitive.h"

namespace pfx::obj::emitter {

// Calls visit with a null pointer of the kind's primitive record type.
template <class Visit>
void WithRecord(std::int32_t kind, Visit&& visit)
{
    if (kind == fxsln::kQuad) {
        visit(static_cast<prim::quad::Primitive*>(nullptr));
    } else {
        visit(static_cast<prim::Placeholder*>(nullptr));
    }
}

}  // namespace pfx::obj::emitter
