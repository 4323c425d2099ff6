/*
 * A single input attaches to the script's system first, since that system is what supplies the
 * shared platform input; the default assignment maps a device number through DefaultDeviceMapping.
 */
#include "engine/script/InputSingle.h"

#include "engine/script/DefaultDeviceMapping.h"
#include "engine/script/SystemDevices.h"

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
