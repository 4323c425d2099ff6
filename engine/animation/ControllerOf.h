#pragma once

#include <squirrel.h>

#include <memory>

namespace Sqrat {
class Object;
}

namespace Orrery {

class AnimationControllerBase;

// The controller that a script value of another module's class stands for (an actor's own
// controller), or empty when value is not of that class. The module binding such a class sets
// it on each machine it binds on, so that this module needs none of that module's code.
using ControllerSource = std::shared_ptr<AnimationControllerBase> (*)(HSQUIRRELVM v, const HSQOBJECT& value);

// Sets v's machine's source; kept in the machine's registry, so coroutine threads share it and
// it goes with the machine.
void SetControllerSource(HSQUIRRELVM v, ControllerSource source);

// The controller value stands for: the source's answer first (an actor's controller), then the
// controller itself for a controller instance, empty for anything else.
std::shared_ptr<AnimationControllerBase> GetControllerOf(const Sqrat::Object& value);

}  // namespace Orrery
