#pragma once

#include "core/script/bind/Sqrat.h"

#include <memory>

namespace Orrery {

// The script instance of an engine object the engine made (its class is registered).
template <class T>
Sqrat::Object ScriptInstance(HSQUIRRELVM v, const std::shared_ptr<T>& object)
{
    Sqrat::PushVar(v, object);
    Sqrat::Object instance = Sqrat::Object::FromStack(v, -1);
    sq_pop(v, 1);
    return instance;
}

}  // namespace Orrery
