#pragma once

#include "zan/core/gx/DrawStates.h"
#include "zan/core/gx/zan_gx_common4.h"

namespace Zan {

// The device states a sprite-like layout changes for its draw, kept while it lives: depth off
// (left off afterwards), alpha blending on (blend factors and operation kept), lighting off when
// asked, sampler 0's three filters point or linear (textureFilter 1). Put back in that order.
// Game thread only.
class LayoutDrawStates {
public:
    LayoutDrawStates(IGraphics& graphics, int textureFilter, bool lightingOff);
    LayoutDrawStates(const LayoutDrawStates&) = delete;
    LayoutDrawStates& operator=(const LayoutDrawStates&) = delete;

private:
    // Turns depth off, then lists the states to apply.
    static DrawStates Prepare(IGraphics& graphics, int textureFilter, bool lightingOff);

    DrawStates states_;
    ScopedDrawStates scope_;
};

}  // namespace Zan
