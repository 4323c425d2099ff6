/*
 * Finds the input device behind a script value through SharedInstanceOf with the InputSingle,
 * InputMulti and InputGlobal classes, and gives it as a shared IInputDevice.
 */
#include "engine/script/InputDeviceOfValue.h"

#include "engine/script/InputGlobal.h"
#include "engine/script/InputMulti.h"
#include "engine/script/InputSingle.h"
#include "engine/script/SharedInstanceOf.h"

namespace Orrery {

std::shared_ptr<GX4::IInputDevice> GetInputDevice(HSQUIRRELVM v, const HSQOBJECT& value)
{
    return SharedInstanceOf<GX4::IInputDevice, InputSingle, InputMulti, InputGlobal>(v, value);
}

}  // namespace Orrery
