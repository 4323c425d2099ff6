/*
 * Base of single devices and clusters. The device is its own sample: GetState returns this, and
 * Clear value-resets only the INPUTDEVICESTATE part. The input is held through a shared_ptr. The
 * update function calls Poll until a hook replaces it, and ResetUpdateHook restores that.
 */
#include "platform/input/InputDeviceBase.h"

namespace GX4 {

InputDeviceBase::InputDeviceBase() { ResetUpdateHook(); }

void InputDeviceBase::SetInput(IInput* input) {
    // Needs an input that a shared_ptr already owns, as CreateInput ensures for Input.
    input_ = input != nullptr ? input->SharedFromThis() : nullptr;
}

void InputDeviceBase::SetInputShared(const std::shared_ptr<IInput>& input) { input_ = input; }

void InputDeviceBase::Clear() { static_cast<INPUTDEVICESTATE&>(*this) = INPUTDEVICESTATE{}; }

INPUTDEVICESTATE* InputDeviceBase::GetState() { return this; }

void InputDeviceBase::SetUpdateHook(UpdateFunction hook) { update_ = std::move(hook); }

void InputDeviceBase::ResetUpdateHook() {
    update_ = [this](INPUTDEVICESTATE*) { Poll(); };
}

}  // namespace GX4
