/*
 * Wraps DirectInput 8 for the keyboard, the mouse and the attached game controllers, polls them
 * into stored states each tick, and answers queries from the last poll. Create must succeed first,
 * because CreateKeyboard, CreateMouse and CreatePads need the DirectInput object. CreatePads has
 * AddPad grow four parallel vectors per pad (device, name, button count, XInput slot), so index i
 * in each describes the same pad; padStates_ is then sized to match. A pad that XInput recognises
 * and finds a free slot for is read through XInputGetState instead of DirectInput. Release drops
 * everything, so queries answer null or zero again.
 */
#include "platform/input/DInput8.h"

#include <algorithm>

#include "host/input/Cursor.h"
#include "platform/input/InputCodes.h"

namespace GX4 {
namespace {

// Nonexclusive and foreground-only, so other programs still see the keys; DISCL_NOWINKEY also
// disables the Windows key while the window is in front.
constexpr DWORD kKeyboardLevel = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY;
constexpr DWORD kMouseLevel = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND;
// Pads are taken exclusively while the window is in front.
constexpr DWORD kPadLevel = DISCL_EXCLUSIVE | DISCL_FOREGROUND;
// Every pad axis is given the range -1000 to 1000, so AxisValueOfCode's 0.001 scale turns full
// deflection into 1.0, and IsCodeDown's threshold of 500 is half deflection.
constexpr LONG kAxisRange = 1000;
// Marks a pad that is read through DirectInput rather than an XInput slot; adding one to it gives
// slot 0.
constexpr std::int8_t kNoXInput = -1;
// XInput user slots run from 0 to 3.
constexpr std::int8_t kXInputUsers = 4;
// Button count reported for a pad read through XInput, in place of the DirectInput capability
// count.
constexpr std::uint32_t kXInputButtons = 16;
// Hat value meaning centred; InputCodes treats any hat whose low 16 bits are all ones as centred.
constexpr DWORD kHatCentred = 0xFFFF;

// Direction-pad bits (up 1, down 2, left 4, right 8) to the first hat value.
constexpr DWORD kHatOfDpad[16] = {kHatCentred, 0, 18000, 0, 27000, 31500, 22500, 0,
                                  9000, 4500, 13500, 0, 0, 0, 0, 0};

// XInput buttons in the order of pad buttons 0 to 9.
constexpr WORD kXInputButtonOrder[] = {
    XINPUT_GAMEPAD_A, XINPUT_GAMEPAD_B, XINPUT_GAMEPAD_X, XINPUT_GAMEPAD_Y,
    XINPUT_GAMEPAD_START, XINPUT_GAMEPAD_BACK, XINPUT_GAMEPAD_LEFT_THUMB,
    XINPUT_GAMEPAD_RIGHT_THUMB, XINPUT_GAMEPAD_LEFT_SHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER};

}  // namespace

DIJOYSTATE NeutralPadState() {
    DIJOYSTATE state;
    // Centres every hat so that a neutral state reads no hat direction in AxisValueOfCode or
    // IsCodeDown.
    std::fill(std::begin(state.rgdwPOV), std::end(state.rgdwPOV), kHatCentred);
    return state;
}

DInput8::~DInput8() { Release(); }

// Calling it again after success returns true without storing the new window. window_ is stored
// before the attempt because the cooperative levels set later use it.
bool DInput8::Create(HWND window, HINSTANCE instance) {
    if (directInput_ != nullptr) {
        return true;
    }
    window_ = window;
    return SUCCEEDED(Host::DirectInput8Create(instance, DIRECTINPUT_VERSION, &directInput_));
}

// Each device is unacquired before it is dropped, and all devices go before the DirectInput object
// that created them. Clearing the vectors and padCount_ makes GetPadState return null and
// GetButtonCount 0 until CreatePads runs again.
void DInput8::Release() {
    if (mouse_ != nullptr) {
        mouse_->Unacquire();
        mouse_.reset();
    }
    if (keyboard_ != nullptr) {
        keyboard_->Unacquire();
        keyboard_.reset();
    }
    for (Device& pad : padDevices_) {
        if (pad != nullptr) {
            pad->Unacquire();
            pad.reset();
        }
    }
    padDevices_.clear();
    padStates_.clear();
    buttonCounts_.clear();
    padNames_.clear();
    xinputIndices_.clear();
    padCount_ = 0;
    directInput_.reset();
}

// The || chain stops at the first failing step, and keyboard_ is set only when every step
// succeeds, so a failure leaves it null and a later call retries. The result of Acquire is ignored
// because UpdateKeyboard acquires again whenever a read fails.
bool DInput8::CreateKeyboard() {
    if (keyboard_ != nullptr) {
        return true;
    }
    if (directInput_ == nullptr) {
        return false;
    }
    Device keyboard;
    if (FAILED(directInput_->CreateDevice(GUID_SysKeyboard, &keyboard)) ||
        FAILED(keyboard->SetDataFormat(c_dfDIKeyboard)) ||
        FAILED(keyboard->SetCooperativeLevel(window_, kKeyboardLevel))) {
        return false;
    }
    keyboard->Acquire();
    keyboard_ = std::move(keyboard);
    return true;
}

bool DInput8::CreateMouse() {
    if (mouse_ != nullptr) {
        return true;
    }
    if (directInput_ == nullptr) {
        return false;
    }
    Device mouse;
    DIPROPDWORD axisMode;
    axisMode.diph.dwHow = DIPH_DEVICE;
    // Relative mode makes lX and lY report movement since the last read rather than a position.
    axisMode.dwData = DIPROPAXISMODE_REL;
    if (FAILED(directInput_->CreateDevice(GUID_SysMouse, &mouse)) ||
        FAILED(mouse->SetDataFormat(c_dfDIMouse2)) ||
        FAILED(mouse->SetCooperativeLevel(window_, kMouseLevel)) ||
        FAILED(mouse->SetProperty(DIPROP_AXISMODE, axisMode))) {
        return false;
    }
    mouse->Acquire();
    mouse_ = std::move(mouse);
    return true;
}

// Callback for one enumerated controller. Returning DIENUM_STOP when the device cannot be created
// ends the enumeration, keeping the pads added before it. The data format, cooperative level and
// capability calls are not checked.
BOOL DInput8::AddPad(const DIDEVICEINSTANCEA& instance) {
    Device pad;
    if (directInput_ == nullptr || FAILED(directInput_->CreateDevice(instance.guidInstance, &pad))) {
        return DIENUM_STOP;
    }
    pad->SetDataFormat(c_dfDIJoystick);
    pad->SetCooperativeLevel(window_, kPadLevel);

    DIDEVCAPS caps;
    pad->GetCapabilities(&caps);
    buttonCounts_.push_back(caps.dwButtons);

    // Sets the -1000 to 1000 range on each axis; the first axis that refuses stops the walk,
    // leaving later axes at their own range.
    pad->EnumObjects(
        [&pad](const DIDEVICEOBJECTINSTANCEA& object) {
            DIPROPRANGE range;
            range.diph.dwObj = object.dwType;
            range.diph.dwHow = DIPH_BYID;
            range.lMin = -kAxisRange;
            range.lMax = kAxisRange;
            return FAILED(pad->SetProperty(DIPROP_RANGE, range)) ? DIENUM_STOP : DIENUM_CONTINUE;
        },
        DIDFT_AXIS);

    // From here the name, device and XInput slot are pushed together with the button count above,
    // keeping the vectors the same length.
    DIDEVICEINSTANCEA info;
    pad->GetDeviceInfo(&info);
    padNames_.push_back(info.tszProductName);
    padDevices_.push_back(std::move(pad));
    xinputIndices_.push_back(kNoXInput);

    // Starts at one past the highest slot taken by earlier pads; the loop skips the entry just
    // pushed. Example: earlier slots {-1, 0, 1} give next = 2. It then probes slots next to 3, and
    // the first connected one becomes this pad's slot with 16 buttons. If none answers, the pad
    // stays at -1 and is read through DirectInput.
    if (directInput_->IsXInputDevice(instance.guidProduct.Data1)) {
        std::int8_t next = 0;
        for (std::size_t earlier = 0; earlier + 1 < xinputIndices_.size(); ++earlier) {
            next = std::max<std::int8_t>(next, static_cast<std::int8_t>(xinputIndices_[earlier] + 1));
        }
        for (std::int8_t user = next; user < kXInputUsers; ++user) {
            XINPUT_CAPABILITIES capabilities;
            if (directInput_->XInputGetCapabilities(static_cast<DWORD>(user), 0, &capabilities) ==
                ERROR_SUCCESS) {
                xinputIndices_.back() = user;
                buttonCounts_.back() = kXInputButtons;
                break;
            }
        }
    }
    return DIENUM_CONTINUE;
}

// padCount_ and the neutral states are set only after the enumeration, so every pad AddPad kept
// gets a state slot.
bool DInput8::CreatePads() {
    if (directInput_ == nullptr ||
        FAILED(directInput_->EnumDevices(
            DI8DEVCLASS_GAMECTRL, [this](const DIDEVICEINSTANCEA& instance) { return AddPad(instance); },
            DIEDFL_ATTACHEDONLY))) {
        return false;
    }
    padCount_ = static_cast<std::uint8_t>(padDevices_.size());
    padStates_.assign(padCount_, NeutralPadState());
    return true;
}

void DInput8::UpdateKeyboard() {
    if (keyboard_ == nullptr) {
        return;
    }
    // A failed read, such as after focus is lost, acquires again and clears every key, so keys
    // read as released rather than stale until a read succeeds.
    if (FAILED(keyboard_->GetDeviceState(static_cast<DWORD>(keyStates_.size()), keyStates_.data()))) {
        keyboard_->Acquire();
        keyStates_.fill(0);
    }
}

// Needs a valid index whose XInput slot is 0 or more; UpdatePads checks both. A failed read resets
// the pad to neutral.
void DInput8::ReadXInputPad(std::size_t index) {
    DIJOYSTATE& state = padStates_[index];
    XINPUT_STATE input;
    if (directInput_->XInputGetState(static_cast<DWORD>(xinputIndices_[index]), &input) != ERROR_SUCCESS) {
        state = NeutralPadState();
        return;
    }
    const XINPUT_GAMEPAD& pad = input.Gamepad;
    // Thumb values of -32768 to 32767 scale to about ±1000, e.g. 16384 * 1000 / 32768 = 500. The Y
    // axes are negated because XInput's up is positive.
    state.lX = pad.sThumbLX * 1000 / 32768;
    state.lY = pad.sThumbLY * -1000 / 32768;  // up is negative
    // Triggers of 0 to 255 scale to 0 to 1000, e.g. 255 gives 1000.
    state.lZ = pad.bLeftTrigger * 1000 / 255;
    state.lRx = pad.sThumbRX * 1000 / 32768;
    state.lRy = pad.sThumbRY * -1000 / 32768;
    state.lRz = pad.bRightTrigger * 1000 / 255;
    // The low four wButtons bits are the direction pad (up 1, down 2, left 4, right 8); e.g. up
    // and right gives 9, which maps to 4500.
    state.rgdwPOV[0] = kHatOfDpad[pad.wButtons & 0xF];
    // Only buttons 0 to 9 are written; higher entries of rgbButtons keep their earlier values.
    for (std::size_t button = 0; button < std::size(kXInputButtonOrder); ++button) {
        state.rgbButtons[button] = (pad.wButtons & kXInputButtonOrder[button]) != 0 ? 1 : 0;
    }
}

void DInput8::UpdatePads() {
    if (directInput_ == nullptr) {
        return;
    }
    // XInput pads skip Poll and GetDeviceState entirely. For the others, a failed Poll acquires
    // again and the read is still tried. Any result other than DI_OK resets the state to neutral.
    for (std::size_t index = 0; index < padCount_; ++index) {
        if (padDevices_[index] == nullptr) {
            continue;
        }
        if (xinputIndices_[index] >= 0) {
            ReadXInputPad(index);
            continue;
        }
        Host::DirectInputDevice8& pad = *padDevices_[index];
        if (FAILED(pad.Poll())) {
            pad.Acquire();
        }
        if (pad.GetDeviceState(sizeof(DIJOYSTATE), &padStates_[index]) != DI_OK) {
            padStates_[index] = NeutralPadState();
        }
    }
}

void DInput8::UpdateMouse() {
    if (mouse_ == nullptr) {
        return;
    }
    DIMOUSESTATE2 state;
    // On a failed read the device is acquired again and mouseState_ keeps the previous tick's
    // values.
    if (FAILED(mouse_->GetDeviceState(sizeof state, &state))) {
        mouse_->Acquire();
        return;
    }
    mouseState_ = state;
}

// DirectInput marks a pressed key with the high bit of its byte; a BYTE index always stays inside
// the 256 entries.
bool DInput8::IsKeyDown(BYTE key) { return (keyStates_[key] & 0x80) != 0; }

std::int32_t DInput8::GetPadCount() { return padCount_; }

std::uint32_t DInput8::GetButtonCount(BYTE index) {
    return index < padCount_ ? buttonCounts_[index] : 0;
}

// -1 names the keyboard, and other negatives give an empty name. For a non-negative index only the
// low byte is kept, so 257 reads as pad 1.
std::string DInput8::GetDeviceName(std::int32_t index) {
    if (index == -1) {
        return "keyboard";
    }
    if (index < 0) {
        return {};
    }
    const auto lowByte = static_cast<std::uint8_t>(index);
    return lowByte < padCount_ ? padNames_[lowByte] : std::string();
}

// Points into padStates_; valid until Release or CreatePads clears or refills the vector.
DIJOYSTATE* DInput8::GetPadState(BYTE index) {
    return index < padCount_ ? &padStates_[index] : nullptr;
}

DIMOUSESTATE2* DInput8::GetMouseState(POINT* point) {
    if (point != nullptr) {
        Host::GetCursorPos(point);
        Host::ScreenToClient(window_, point);
    }
    // Always a pointer to the member, filled by the last successful UpdateMouse.
    return &mouseState_;
}

float DInput8::GetAxisValue(const DIJOYSTATE* state, std::int32_t code) {
    return state != nullptr ? AxisValueOfCode(*state, code) : 0.0f;
}

bool DInput8::IsButtonDown(const DIJOYSTATE* state, std::int32_t code) {
    return state != nullptr && IsCodeDown(*state, code);
}

}  // namespace GX4
