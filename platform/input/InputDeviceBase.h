#pragma once

#include <memory>

#include "platform/input/IInputDevice.h"
#include "platform/input/InputDeviceState.h"

namespace GX4 {

// What single devices and clusters share: the sample as their base part, the platform input
// object and the update function, which calls Poll unless a hook replaced it.
class InputDeviceBase : public IInputDevice, public INPUTDEVICESTATE {
public:
    InputDeviceBase();
    InputDeviceBase(const InputDeviceBase&) = delete;
    InputDeviceBase& operator=(const InputDeviceBase&) = delete;

    void SetInput(IInput* input) override;
    void SetInputShared(const std::shared_ptr<IInput>& input) override;
    void Clear() override;
    INPUTDEVICESTATE* GetState() override;
    void SetUpdateHook(UpdateFunction hook) override;
    void ResetUpdateHook() override;

protected:
    void RunUpdateFunction() { update_(this); }

    std::shared_ptr<IInput> input_;

private:
    UpdateFunction update_;
};

}  // namespace GX4
