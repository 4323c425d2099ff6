#include "engine/script/InputDeviceOfValue.h"

#include "app/script/bind/Class.h"
#include "engine/script/InputGlobal.h"
#include "engine/script/InputMulti.h"
#include "engine/script/InputSingle.h"

namespace Orrery {

std::shared_ptr<GX4::IInputDevice> GetInputDevice(HSQUIRRELVM v, const HSQOBJECT& value)
{
    if (value._type != OT_INSTANCE)
        return nullptr;
    const SQInteger top = sq_gettop(v);
    sq_pushobject(v, value);
    std::shared_ptr<GX4::IInputDevice> device;
    if (auto single = Sqrat::GetSharedInstance<InputSingle>(v, -1))
        device = single;
    else if (auto multi = Sqrat::GetSharedInstance<InputMulti>(v, -1))
        device = multi;
    else if (auto global = Sqrat::GetSharedInstance<InputGlobal>(v, -1))
        device = global;
    sq_settop(v, top);
    return device;
}

}  // namespace Orrery
