#pragma once

#include <memory>

#include "platform/input/InputDeviceBase.h"

namespace GX4 {

// A logical device read from one pad or the keyboard through an assignment. Used on the game
// thread only.
class InputDevice : public InputDeviceBase {
public:
    void Update() override;
    std::int32_t GetLastDevice() override;
    void WaitButtonUp() override;
    void Poll() override;

    // Copies the assignment and chooses the reader by its device.
    void SetDeviceAssign(const INPUTDEVICEASSIGN& assign);
    const INPUTDEVICEASSIGN& GetDeviceAssign() const { return assign_; }

private:
    enum class Reader { ClearSample, Pad, Keyboard };

    void ReadPad();
    void ReadKeyboard();

    // Until an assignment is set the device reads as assigned to no device.
    Reader reader_ = Reader::ClearSample;
    INPUTDEVICEASSIGN assign_;
};

}  // namespace GX4
