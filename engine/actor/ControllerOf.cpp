#include "engine/actor/Actor2D.h"
#include "engine/animation/AnimationController2D.h"
#include "engine/script/SharedInstanceOf.h"

namespace Orrery {

std::shared_ptr<AnimationControllerBase> GetControllerOf(const Sqrat::Object& value)
{
    if (const std::shared_ptr<Actor2D> actor = SharedInstanceOf<Actor2D, Actor2D>(value.GetVM(), value.GetObject()))
        return actor->controller;
    // The stencil, trail and trim classes derive from the 2D class.
    return SharedInstanceOf<AnimationControllerBase, AnimationController2D>(value.GetVM(), value.GetObject());
}

}  // namespace Orrery
