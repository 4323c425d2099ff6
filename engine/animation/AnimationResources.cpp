/*
 * Gathers a System's graphics, built-in 2D effect, two work textures and effect manager into one
 * value; a null system leaves every member empty.
 */
#include "engine/animation/AnimationResources.h"

#include "core/system/ISystem.h"

namespace Orrery {

AnimationResources AnimationResources::Of(ISystem* system)
{
    AnimationResources resources;
    if (!system)
        return resources;
    resources.graphics = *system->GetGraphics();
    resources.effect = *system->GetEffect(0);
    resources.workTextures[0] = *system->GetWorkTexture(0);
    resources.workTextures[1] = *system->GetWorkTexture(1);
    resources.fx = *system->GetFX();
    return resources;
}

}  // namespace Orrery
