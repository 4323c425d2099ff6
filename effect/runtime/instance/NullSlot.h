#pragma once

// Initialisation of a group's spawn-slot state. The root's slot 0 has no life block; its
// draws come from the root's own generator and change nothing outside the slot state.

#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/instance/Primitive.h"

namespace pfx {
struct Random;
}

namespace pfx::prim::null {

void InitializeRootSlot(Primitive& state, const fxsln::Image& image, const fxsln::Image::Record& record,
                        Random& random);

}  // namespace pfx::prim::null
