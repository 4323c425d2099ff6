#pragma once

#include "core/script/bind/Class.h"

#include <squirrel.h>

#include <memory>

namespace Orrery {

// The engine object of value, sharing its ownership, when value is an instance of one of
// Classes (tried in this order) on v's machine; empty for any other value.
template <class Base, class... Classes>
std::shared_ptr<Base> SharedInstanceOf(HSQUIRRELVM v, const HSQOBJECT& value)
{
    if (value._type != OT_INSTANCE)
        return nullptr;
    const SQInteger top = sq_gettop(v);
    sq_pushobject(v, value);
    std::shared_ptr<Base> found;
    ((found = Sqrat::GetSharedInstance<Classes>(v, -1)) || ...);
    sq_settop(v, top);
    return found;
}

}  // namespace Orrery
