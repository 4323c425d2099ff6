#pragma once

#include <squirrel.h>

#include "core/script/bind/Table.h"

namespace GX4 {

// Registers the script class DeviceMapping (an INPUTDEVICEASSIGN as a script value) into table.
void RegisterDeviceMapping(HSQUIRRELVM v, Sqrat::Table& table);

}  // namespace GX4
