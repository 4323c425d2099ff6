#pragma once

#include "platform/input/InputDeviceState.h"

#include <cstdint>

namespace Orrery {

// The mapping SetDeviceAssignDefault gives a device: -1 the keyboard (arrow keys, Z X C A S D),
// -2 nothing, any other number that pad (left stick directions and axes, rotation stick axes,
// buttons 0 to 11).
GX4::INPUTDEVICEASSIGN DefaultDeviceMapping(std::int32_t device);

// The keyboard mapping of the merged device: the default keyboard keys with the analog and
// rotation codes 0 and buttons 6 to 11 on key 255.
GX4::INPUTDEVICEASSIGN GlobalKeyboardMapping();

}  // namespace Orrery
