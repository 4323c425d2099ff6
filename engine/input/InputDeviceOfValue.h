#pragma once

#include "platform/input/IInputDevice.h"

#include <squirrel.h>

#include <memory>

namespace Orrery {

// The input device of an InputSingle, InputMulti or InputGlobal instance, sharing its
// ownership; empty for any other value. Network play uses it to take devices from scripts.
std::shared_ptr<GX4::IInputDevice> GetInputDevice(HSQUIRRELVM v, const HSQOBJECT& value);

}  // namespace Orrery
