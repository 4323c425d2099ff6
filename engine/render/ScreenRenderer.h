#pragma once

#include "platform/graphics/sprite/Sprite.h"

#include <squirrel.h>

namespace Orrery::Renderer {

// A sprite set up to show a render target's picture, with the placement and colour values
// scripts give it. It has no draw routine of its own.
class ScreenRenderer final : public GX4::Sprite {
public:
    // Shows the whole picture of target when it is a RenderTarget instance of v's machine;
    // anything else changes nothing.
    void SetRenderTarget(HSQUIRRELVM v, const HSQOBJECT& target);

    float x = 0.0f;
    float y = 0.0f;
    float sx = 1.0f;
    float sy = 1.0f;
    float ox = 0.0f;
    float oy = 0.0f;
    float alpha = 1.0f;
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
};

}  // namespace Orrery::Renderer
