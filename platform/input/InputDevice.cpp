/*
 * InputDevice fills its own sample, the INPUTDEVICESTATE base, from one pad or the keyboard
 * through its assignment. SetDeviceAssign chooses the reader, and Poll runs it. Update runs the
 * update function, which is Poll unless a hook replaces it, and then derives direction and power
 * from analog[0] and analog[1]. Counts follow InputCounter: held inputs count up, and a release
 * keeps the last count for one read.
 */
#include "platform/input/InputDevice.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/input/InputCounter.h"

namespace GX4 {
namespace {

// After WaitButtonUp a held button counts up from this value and so stays negative until it is
// released, which sets it back to 0.
constexpr std::int32_t kWaitingForRelease = std::numeric_limits<std::int32_t>::min();

bool KeyDown(IInput& input, std::int32_t code) {
    // Only the low byte of the code selects the key.
    return input.IsKeyDown(static_cast<BYTE>(code & 0xFF));
}

// Device -2 with every code 0.
INPUTDEVICEASSIGN UnassignedDevice() {
    INPUTDEVICEASSIGN assign;
    assign.up = assign.down = assign.left = assign.right = 0;
    assign.analogX = assign.analogY = assign.rotateX = assign.rotateY = 0;
    std::fill(std::begin(assign.b), std::end(assign.b), 0);
    return assign;
}

}  // namespace

void InputDevice::Update() {
    RunUpdateFunction();
    // Runs after the update function, so a hook's analog values are used too. Power is capped at
    // 1: a keyboard diagonal (1, 1) gives about 1.414, which becomes 1.
    direction = std::atan2(analog[1], analog[0]);
    power = std::min(1.0f, std::sqrt(analog[0] * analog[0] + analog[1] * analog[1]));
}

std::int32_t InputDevice::GetLastDevice() { return assign_.device; }

void InputDevice::WaitButtonUp() {
    for (int i = 0; i < kInputButtons; ++i) {
        if (b[i] > 0) {
            // Only positive counts are copied to br, keeping how long each button had been held.
            br[i] = b[i];
        }
        b[i] = kWaitingForRelease;
    }
}

void InputDevice::Poll() {
    switch (reader_) {
        case Reader::Pad: ReadPad(); break;
        case Reader::Keyboard: ReadKeyboard(); break;
        case Reader::ClearSample: Clear(); break;
    }
}

void InputDevice::SetDeviceAssign(const INPUTDEVICEASSIGN& assign) {
    assign_ = assign;
    // With no input object the count is 0, so every pad index is dropped.
    const std::int32_t padCount = input_ != nullptr ? input_->GetDeviceCount() : 0;
    if (assign.device >= padCount) {
        // A pad that does not exist is not kept.
        assign_ = UnassignedDevice();
        reader_ = Reader::ClearSample;
    } else if (assign.device >= 0) {
        reader_ = Reader::Pad;
    } else if (assign.device == INPUTDEVICEASSIGN::kKeyboard) {
        reader_ = Reader::Keyboard;
    } else {
        reader_ = Reader::ClearSample;
    }
}

void InputDevice::ReadPad() {
    if (input_ == nullptr) {
        return;
    }
    // A pad index past the count gives null, and the sample is then left as it was.
    const DIJOYSTATE* state = input_->GetDeviceState(static_cast<BYTE>(assign_.device));
    if (state == nullptr) {
        return;
    }
    IInput& input = *input_;
    // Directions go through IsButtonDown, so each can be a button, a half-axis or a hat direction.
    CountAxis(x, xr, input.IsButtonDown(state, assign_.left), input.IsButtonDown(state, assign_.right));
    CountAxis(y, yr, input.IsButtonDown(state, assign_.up), input.IsButtonDown(state, assign_.down));
    analog[0] = input.GetAxisValue(state, assign_.analogX);
    analog[1] = input.GetAxisValue(state, assign_.analogY);
    analog[2] = 0.0f;
    analog[3] = input.GetAxisValue(state, assign_.rotateX);
    analog[4] = input.GetAxisValue(state, assign_.rotateY);
    analog[5] = 0.0f;
    for (int i = 0; i < kInputButtons; ++i) {
        // Buttons with a negative code are not read and keep their values.
        if (assign_.b[i] >= 0) {
            CountButton(b[i], br[i], input.IsButtonDown(state, assign_.b[i]));
        }
    }
}

void InputDevice::ReadKeyboard() {
    if (input_ == nullptr) {
        return;
    }
    IInput& input = *input_;
    // An axis is read only when both of its keys are assigned. Holding both reads as the negative
    // side, both in the count and in analog.
    if (assign_.left >= 0 && assign_.right >= 0) {
        const bool left = KeyDown(input, assign_.left);
        const bool right = KeyDown(input, assign_.right);
        CountAxis(x, xr, left, right);
        analog[0] = left ? -1.0f : right ? 1.0f : 0.0f;
    }
    if (assign_.up >= 0 && assign_.down >= 0) {
        const bool up = KeyDown(input, assign_.up);
        const bool down = KeyDown(input, assign_.down);
        CountAxis(y, yr, up, down);
        analog[1] = up ? -1.0f : down ? 1.0f : 0.0f;
    }
    for (int i = 0; i < kInputButtons; ++i) {
        if (assign_.b[i] >= 0) {
            CountButton(b[i], br[i], KeyDown(input, assign_.b[i]));
        }
    }
    for (int i = 2; i < kInputAnalogs; ++i) {
        analog[i] = 0.0f;
    }
}

}  // namespace GX4
