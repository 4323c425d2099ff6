/*
 * Input owns an IDInput8 holder, a DInput8, from Initialize to Finalize and forwards each query to
 * it. Without a holder each query gives a neutral answer: false, 0, an empty string, null or
 * idleMouse_. Initialize fails only when DirectInput cannot be created; a keyboard, pad or mouse
 * that fails is left out without failing it.
 */
#include "platform/input/Input.h"

#include "platform/input/DInput8.h"
#include "platform/input/InputCodes.h"

namespace GX4 {

// Made through make_shared because SharedFromThis relies on shared_from_this, which needs
// shared_ptr ownership.
std::shared_ptr<Input> CreateInput() { return std::make_shared<Input>(); }

std::shared_ptr<IInput> Input::SharedFromThis() { return shared_from_this(); }

// Calling it again replaces the holder; the old one is destroyed and its destructor releases its
// devices.
bool Input::Initialize(HWND window, HINSTANCE instance) {
    dinput_ = std::make_unique<DInput8>();
    if (!dinput_->Create(window, instance)) {
        dinput_.reset();
        return false;
    }
    dinput_->CreateKeyboard();
    dinput_->CreatePads();
    dinput_->CreateMouse();
    return true;
}

void Input::Finalize() { dinput_.reset(); }

void Input::Update() {
    if (dinput_ == nullptr) {
        return;
    }
    dinput_->UpdateKeyboard();
    dinput_->UpdatePads();
    dinput_->UpdateMouse();
}

bool Input::IsKeyDown(BYTE key) { return dinput_ != nullptr && dinput_->IsKeyDown(key); }

std::string Input::GetDeviceName(std::int32_t index) {
    return dinput_ != nullptr ? dinput_->GetDeviceName(index) : std::string();
}

std::int32_t Input::GetDeviceCount() { return dinput_ != nullptr ? dinput_->GetPadCount() : 0; }

std::uint32_t Input::GetButtonCount(BYTE index) {
    return dinput_ != nullptr ? dinput_->GetButtonCount(index) : 0;
}

DIJOYSTATE* Input::GetDeviceState(BYTE index) {
    return dinput_ != nullptr ? dinput_->GetPadState(index) : nullptr;
}

DIMOUSESTATE2* Input::GetCursorPosition(POINT* point) {
    // Without a holder, point is left untouched.
    return dinput_ != nullptr ? dinput_->GetMouseState(point) : &idleMouse_;
}

// The decoding reads only the state given, so it needs no holder.
float Input::GetAxisValue(const DIJOYSTATE* state, std::int32_t code) {
    return state != nullptr ? AxisValueOfCode(*state, code) : 0.0f;
}

bool Input::IsButtonDown(const DIJOYSTATE* state, std::int32_t code) {
    return state != nullptr && IsCodeDown(*state, code);
}

}  // namespace GX4
