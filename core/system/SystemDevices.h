#pragma once

#include "core/system/ISystem.h"

#include <memory>

namespace Orrery {

// The system's platform sound and input objects; empty when the system has none.
std::shared_ptr<GX4::ISound> SystemSound(ISystem& system);
std::shared_ptr<GX4::IInput> SystemInput(ISystem& system);

}  // namespace Orrery
