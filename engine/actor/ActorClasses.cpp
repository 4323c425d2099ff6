/*
 * Binds the script classes of actors, animation controllers, animation sets, afterimages and auras
 * into one script table, and tells that table's virtual machine how to turn a script actor into an
 * animation controller. RegisterActorClasses is the single entry point. Each class binds itself
 * through its own RegisterScript, in a fixed order. The controller source is installed right after
 * the actor class is bound.
 */
#include "engine/actor/ActorClasses.h"

#include "core/script/bind/Table.h"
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
#include "engine/animation/ControllerOf.h"
#include "core/script/SharedInstanceOf.h"

namespace Orrery {

namespace {

// An actor stands for its own controller wherever a script may give an actor or a controller.
std::shared_ptr<AnimationControllerBase> ControllerOfActor(HSQUIRRELVM v, const HSQOBJECT& value)
{
    // A value that yields no Actor2D gives a null controller.
    const std::shared_ptr<Actor2D> actor = SharedInstanceOf<Actor2D, Actor2D>(v, value);
    // An actor's controller is handed back as it is, so an actor whose controller is null also
    // gives null.
    return actor ? actor->controller : nullptr;
}

}  // namespace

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
    // Installed for the VM that owns table, once Actor2D's class exists in it.
    SetControllerSource(table.GetVM(), &ControllerOfActor);
    Actor2DGroup::RegisterScript(table);
    Actor2DManager::RegisterScript(table);
    Afterimage::RegisterScript(table);
    Aura::RegisterScript(table);
}

}  // namespace Orrery
