/*
 * Resolves a script instance to its animation controller. A resolver function can be stored in the
 * VM's registry under the address of kSourceKey; GetControllerOf asks that resolver first and
 * falls back to SharedInstanceOf when it is absent or gives nothing.
 */
#include "engine/animation/ControllerOf.h"

#include "core/script/bind/Object.h"
#include "engine/animation/AnimationController2D.h"
#include "core/script/SharedInstanceOf.h"

#include <cstring>

namespace Orrery {

namespace {

// Only its address matters: the registry key of the source.
const char kSourceKey = 0;

void PushSourceKey(HSQUIRRELVM v)
{
    // Only the address is used as the key, so the const_cast just satisfies the API's non-const
    // pointer type.
    sq_pushuserpointer(v, const_cast<char*>(&kSourceKey));
}

ControllerSource FindControllerSource(HSQUIRRELVM v)
{
    const SQInteger top = sq_gettop(v);
    ControllerSource source = nullptr;
    sq_pushregistrytable(v);
    PushSourceKey(v);
    SQUserPointer data = nullptr;
    // A missing key, a value that is not userdata, or null data each leave source null.
    if (SQ_SUCCEEDED(sq_rawget(v, -2)) && SQ_SUCCEEDED(sq_getuserdata(v, -1, &data, nullptr)) && data)
        std::memcpy(&source, data, sizeof source);
    // The stack goes back to its old top whatever the lookup found.
    sq_settop(v, top);
    return source;
}

}  // namespace

void SetControllerSource(HSQUIRRELVM v, ControllerSource source)
{
    const SQInteger top = sq_gettop(v);
    sq_pushregistrytable(v);
    PushSourceKey(v);
    // The function pointer's bytes are copied into new userdata; a second call replaces the
    // earlier resolver.
    std::memcpy(sq_newuserdata(v, sizeof source), &source, sizeof source);
    sq_rawset(v, -3);
    sq_settop(v, top);
}

std::shared_ptr<AnimationControllerBase> GetControllerOf(const Sqrat::Object& value)
{
    HSQUIRRELVM v = value.GetVM();
    // Values that are not instances give empty before the registry is touched.
    if (!v || value.GetObject()._type != OT_INSTANCE)
        return nullptr;
    if (const ControllerSource source = FindControllerSource(v)) {
        // A resolver that returns empty falls through to the default lookup below.
        if (std::shared_ptr<AnimationControllerBase> controller = source(v, value.GetObject()))
            return controller;
    }
    // The stencil, trail and trim classes derive from the 2D class.
    return SharedInstanceOf<AnimationControllerBase, AnimationController2D>(v, value.GetObject());
}

}  // namespace Orrery
