#pragma once

#include <memory>

#include "engine/animation/AnimationLayer.h"

namespace GX4::D3D9Effect {
struct Resource;
}

namespace Orrery {

class AnimationController2D;

// The mask binder of a global animation: hands the controller's current key frame's first
// sprite picture to the built-in effect, in the controller's colour and offset by its world
// matrix. Holds the controller and the effect weakly: once either is gone it does nothing.
MaskBinder MakeGlobalAnimationBinder(std::weak_ptr<AnimationController2D> controller,
                                     std::weak_ptr<GX4::D3D9Effect::Resource> effect);

}  // namespace Orrery
