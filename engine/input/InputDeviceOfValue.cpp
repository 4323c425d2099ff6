/*
 * Turns a script value into the platform input device it wraps, for InputSingle, InputMulti and
 * InputGlobal values.
 */
#include "engine/input/InputDeviceOfValue.h"

#include "engine/input/InputGlobal.h"
#include "engine/input/InputMulti.h"
#include "engine/input/InputSingle.h"
#include "core/script/SharedInstanceOf.h"

namespace Orrery {

std::shared_ptr<GX4::IInputDevice> GetInputDevice(HSQUIRRELVM v, const HSQOBJECT& value)
{
    return SharedInstanceOf<GX4::IInputDevice, InputSingle, InputMulti, InputGlobal>(v, value);
}

}  // namespace Orrery
