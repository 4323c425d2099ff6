#include "engine/animation/ActorClasses.h"

#include "engine/animation/AnimationController2D.h"
#include "engine/animation/AnimationSet2D.h"

namespace Orrery {

// The places of the other controllers, the 3D and effect classes, the actor classes, aura and
// afterimage come with their classes: "AnimationControllerTrail", "AnimationControllerTrim",
// "AnimationControllerStencil" before the 2D controller; after the 2D set
// "AnimationController3D", "AnimationSet3D", "AnimationControllerFX", "AnimationSetFX",
// "Actor2D", "Actor2DGroup", "Actor2DManager", "Afterimage", "Aura".
void RegisterActorClasses(Sqrat::Table& table)
{
    AnimationController2D::RegisterScript(table);
    AnimationSet2D::RegisterScript(table);  // "Animation2DProperty" and "AnimationSet2D"
}

}  // namespace Orrery
