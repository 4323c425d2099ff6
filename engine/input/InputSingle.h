#pragma once

#include "core/system/Object.h"
#include "platform/input/InputDevice.h"

#include <squirrel.h>

#include <cstdint>
#include <memory>

namespace Orrery {

// One logical input device for scripts, read from a pad or the keyboard through its mapping.
// Network play makes unassigned ones for playback. Game thread only.
class InputSingle : public GX4::InputDevice, public Object, public std::enable_shared_from_this<InputSingle> {
public:
    explicit InputSingle(HSQUIRRELVM v);

    void SetDeviceAssignDefault(std::int32_t device);
};

}  // namespace Orrery
