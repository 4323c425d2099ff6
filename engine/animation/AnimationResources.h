#pragma once

#include <memory>

#include "platform/graphics/TextureHandle.h"

namespace GX4 {
class IGraphics;
namespace D3D9Effect {
struct Resource;
}
}  // namespace GX4

namespace Orrery {

class ISystem;
class IFX;

// The services a set fills its takes with, taken from its System once per load. Any member may
// be empty (a system without graphics, a reader run alone): textures then stay empty handles
// and effect layers hold no binary.
struct AnimationResources {
    std::shared_ptr<GX4::IGraphics> graphics;
    std::shared_ptr<GX4::D3D9Effect::Resource> effect;  // the built-in 2D effect
    GX4::TextureHandle workTextures[2];                 // 256 x 256 and 512 x 512
    std::shared_ptr<IFX> fx;

    static AnimationResources Of(ISystem* system);
};

}  // namespace Orrery
