#pragma once

#include <cstddef>
#include <memory>

#include "engine/animation/AnimationLayer.h"

namespace GX4::D3D9Effect {
struct Resource;
}

namespace Orrery {

struct Actor2DKeyFrameData;
class AnimationSetData;

// The work of a bound mask binder: hands the key frame's first layer's source picture to the
// built-in effect ("ColorAmbient0", "TextureDiffuse1", "Texcoord0", "Width", "Height"). Does
// nothing when that layer is not a sprite layer with a source record, or the effect is gone.
void BindMaskTake(const Actor2DKeyFrameData& keyFrame, const std::shared_ptr<GX4::D3D9Effect::Resource>& effect);

// A binder bound to a key frame of a set; the effect is held weakly (the set may outlive the
// device at shutdown).
MaskBinder MakeMaskBinder(const Actor2DKeyFrameData* keyFrame, std::weak_ptr<GX4::D3D9Effect::Resource> effect);

// The set's own binder of a mask slot: the first key frame of the slot's take when its first
// layer is a sprite layer, else a no-op.
MaskBinder OwnMaskBinder(const AnimationSetData& set, std::size_t slot,
                         std::weak_ptr<GX4::D3D9Effect::Resource> effect);

}  // namespace Orrery
