#pragma once

#include <vector>

#include "platform/graphics/TextureHandle.h"

namespace Orrery {

class AnimationFileInput;
class AnimationSetData;
class IAnimationLayer;
struct AnimationResources;

// Reads sprite layer records of one load and builds sprite or mask sprite layers from them.
struct SpriteLayerBuilder {
    const AnimationResources& resources;
    AnimationSetData& set;
    const std::vector<GX4::TextureHandle>& textures;

    // One record; the new layer is already in the set's layer list. sourceFlag is the take's
    // flag: a mask layer sets it, and while it is set layers get source records. Null (input
    // failed) for a texture index outside the table.
    IAnimationLayer* Read(AnimationFileInput& input, bool& sourceFlag);
};

}  // namespace Orrery
