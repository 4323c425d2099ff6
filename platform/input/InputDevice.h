#pragma once

#include <memory>

#include "platform/input/IInputDevice.h"
#include "platform/input/InputDeviceState.h"

namespace GX4 {

// A logical device read from one pad or the keyboard through an assignment. Used on the game
// thread only.
class InputDevice : public IInputDevice, public INPUTDEVICESTATE {
public:
    InputDevice();
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    void SetInput(IInput* input) override;
    void SetInputShared(const std::shared_ptr<IInput>& input) override;
    void Update() override;
    void Clear() override;
    std::int32_t GetLastDevice() override;
    INPUTDEVICESTATE* GetState() override;
    void WaitButtonUp() override;
    void Poll() override;
    void SetUpdateHook(UpdateFunction hook) override;
    void ResetUpdateHook() override;

    // Copies the assignment and chooses the reader by its device.
    void SetDeviceAssign(const INPUTDEVICEASSIGN& assign);
    const INPUTDEVICEASSIGN& GetDeviceAssign() const { return assign_; }

private:
    enum class Reader { ClearSample, Pad, Keyboard };

    void ReadPad();
    void ReadKeyboard();

    std::shared_ptr<IInput> input_;
    UpdateFunction update_;
    // Until an assignment is set the device reads as assigned to no device.
    Reader reader_ = Reader::ClearSample;
    INPUTDEVICEASSIGN assign_;
};

}  // namespace GX4
