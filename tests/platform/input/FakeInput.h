/*
 * Stands in for the platform input object with public fields instead of a device. Pads begin in
 * the neutral state, keyboard queries index the 256-entry key array, the mouse query hands back
 * the mouse field, and the axis and button queries go through the InputCodes functions. A test
 * sets fields, then calls Update on whatever reads this input.
 */
#pragma once

// An input object whose keys and pad states the test sets by hand; input codes are decoded as
// the real object decodes them.

#include <array>
#include <memory>
#include <vector>

#include "platform/input/DInput8.h"
#include "platform/input/IInput.h"
#include "platform/input/InputCodes.h"
#include "platform/input/InputDeviceState.h"

namespace TestInput {

class FakeInput : public GX4::IInput, public std::enable_shared_from_this<FakeInput> {
public:
    explicit FakeInput(std::size_t padCount = 0) : pads(padCount, GX4::NeutralPadState()) {}

    // shared_from_this works only once the object is owned by a std::shared_ptr, which is why the
    // tests create it with make_shared.
    std::shared_ptr<GX4::IInput> SharedFromThis() override { return shared_from_this(); }
    bool Initialize(HWND, HINSTANCE) override { return true; }
    void Finalize() override {}
    void Update() override {}
    // A BYTE is at most 255, so every key indexes inside the array.
    bool IsKeyDown(BYTE key) override { return keys[key]; }
    std::string GetDeviceName(std::int32_t) override { return {}; }
    std::int32_t GetDeviceCount() override { return static_cast<std::int32_t>(pads.size()); }
    // Fixed at 32 for every device.
    std::uint32_t GetButtonCount(BYTE) override { return 32; }
    // Indices past the pad count give null, which is how a device assigned to a missing pad finds
    // nothing.
    DIJOYSTATE* GetDeviceState(BYTE index) override { return index < pads.size() ? &pads[index] : nullptr; }
    DIMOUSESTATE2* GetCursorPosition(POINT*) override { return &mouse; }
    float GetAxisValue(const DIJOYSTATE* state, std::int32_t code) override {
        return GX4::AxisValueOfCode(*state, code);
    }
    bool IsButtonDown(const DIJOYSTATE* state, std::int32_t code) override { return GX4::IsCodeDown(*state, code); }

    std::array<bool, 256> keys{};
    std::vector<DIJOYSTATE> pads;
    DIMOUSESTATE2 mouse;
};

// Arrow keys for the axes and Z for button 0.
inline constexpr int kLeftKey = 0xCB;
inline constexpr int kRightKey = 0xCD;
inline constexpr int kUpKey = 0xC8;
inline constexpr int kDownKey = 0xD0;
inline constexpr int kZKey = 0x2C;

// Only the four arrows and button 0 are set; every other field keeps INPUTDEVICEASSIGN's defaults.
inline GX4::INPUTDEVICEASSIGN KeyboardAssign() {
    GX4::INPUTDEVICEASSIGN assign;
    assign.device = GX4::INPUTDEVICEASSIGN::kKeyboard;
    assign.left = kLeftKey;
    assign.right = kRightKey;
    assign.up = kUpKey;
    assign.down = kDownKey;
    assign.b[0] = kZKey;
    return assign;
}

}  // namespace TestInput
