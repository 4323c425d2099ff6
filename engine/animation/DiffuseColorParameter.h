#pragma once

#include <memory>

#include "platform/graphics/effect/D3DXEffect.h"

namespace GX4 {
class IGraphicsContext;
}

namespace GX4::D3D9Effect {
struct Resource;
}

namespace Orrery {

// Sets the colour the built-in effects multiply sprites by ("ColorDiffuse1") on the graphics
// context's current effect; nothing without one. The parameter's handle is
// kept for the effect it was looked up in: a lookup by semantic on every draw cost more than
// the rest of a controller's own drawing work. Game thread (the drawing thread).
class DiffuseColorParameter {
public:
    void Set(GX4::IGraphicsContext& context, float red, float green, float blue, float alpha);

private:
    // Held weakly, so the effect the handle belongs to is known while it lives and is never
    // mistaken for a later one made at the same address.
    std::weak_ptr<GX4::D3D9Effect::Resource> effect_;
    D3DXHANDLE handle_ = nullptr;
};

}  // namespace Orrery
