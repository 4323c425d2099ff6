/*
 * Creates InputSingle instances attached to the system's input object, and applies the default
 * mapping for a given device number.
 */
#include "engine/input/InputSingle.h"

#include "engine/input/DefaultDeviceMapping.h"
#include "core/system/SystemDevices.h"

namespace Orrery {

InputSingle::InputSingle(HSQUIRRELVM v)
{
    AttachSystem(v);
    SetInputShared(SystemInput(*system));
}

void InputSingle::SetDeviceAssignDefault(std::int32_t device)
{
    SetDeviceAssign(DefaultDeviceMapping(device));
}

}  // namespace Orrery
