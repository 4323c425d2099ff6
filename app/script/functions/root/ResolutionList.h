#pragma once

#include "host/os/DisplayModes.h"

#include <squirrel.h>

#include <cstdint>
#include <vector>

// Appends [width, height] to the array list for every mode whose width equals width, in the
// order given; modes that differ only in refresh rate or colour depth give repeated pairs.
void AppendModesOfWidth(HSQUIRRELVM v, const HSQOBJECT& list, std::int32_t width,
                        const std::vector<Host::DisplayMode>& modes);
