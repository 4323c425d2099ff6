#include "engine/animation/ActorClasses.h"

#include "engine/animation/AnimationSet2D.h"

namespace Orrery {

// The places of the controllers, the 3D and effect classes, the actor classes, aura and
// afterimage come with their classes: "AnimationControllerTrail", "AnimationControllerTrim",
// "AnimationControllerStencil", "AnimationController2D", then the 2D set, then
// "AnimationController3D", "AnimationSet3D", "AnimationControllerFX", "AnimationSetFX",
// "Actor2D", "Actor2DGroup", "Actor2DManager", "Afterimage", "Aura".
void RegisterActorClasses(Sqrat::Table& table)
{
    AnimationSet2D::RegisterScript(table);  // "Animation2DProperty" and "AnimationSet2D"
}

}  // namespace Orrery
