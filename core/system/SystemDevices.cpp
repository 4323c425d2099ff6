/*
 * Copies the system's sound or input pointer out of its slot, or returns empty when the system
 * exposes no slot.
 */
#include "core/system/SystemDevices.h"

namespace Orrery {

std::shared_ptr<GX4::ISound> SystemSound(ISystem& system)
{
    std::shared_ptr<GX4::ISound>* sound = system.GetSound();
    return sound != nullptr ? *sound : nullptr;
}

std::shared_ptr<GX4::IInput> SystemInput(ISystem& system)
{
    std::shared_ptr<GX4::IInput>* input = system.GetInput();
    return input != nullptr ? *input : nullptr;
}

}  // namespace Orrery
