#include "engine/actor/ActorClasses.h"

#include "engine/actor/Actor2D.h"
#include "engine/actor/Actor2DGroup.h"
#include "engine/actor/Actor2DManager.h"
#include "engine/animation/AnimationController2D.h"
#include "engine/animation/AnimationController3D.h"
#include "engine/animation/AnimationControllerFX.h"
#include "engine/animation/AnimationControllerStencil.h"
#include "engine/animation/AnimationControllerTrail.h"
#include "engine/animation/AnimationControllerTrim.h"
#include "engine/animation/AnimationSet2D.h"
#include "engine/animation/AnimationSet3D.h"
#include "engine/animation/AnimationSetFX.h"
#include "engine/animation/Afterimage.h"
#include "engine/animation/Aura.h"

namespace Orrery {

void RegisterActorClasses(Sqrat::Table& table)
{
    AnimationControllerTrail::RegisterScript(table);
    AnimationControllerTrim::RegisterScript(table);
    AnimationControllerStencil::RegisterScript(table);
    AnimationController2D::RegisterScript(table);
    AnimationSet2D::RegisterScript(table);  // "Animation2DProperty" and "AnimationSet2D"
    AnimationController3D::RegisterScript(table);
    AnimationSet3D::RegisterScript(table);
    AnimationControllerFX::RegisterScript(table);
    AnimationSetFX::RegisterScript(table);
    Actor2D::RegisterScript(table);
    Actor2DGroup::RegisterScript(table);
    Actor2DManager::RegisterScript(table);
    Afterimage::RegisterScript(table);
    Aura::RegisterScript(table);
}

}  // namespace Orrery
