#pragma once

#include <memory>

#include "platform/input/IDInput8.h"
#include "platform/input/IInput.h"

namespace GX4 {

// The input object: every query forwards to its DirectInput holder, which exists between
// Initialize and Finalize. Without one, nothing is held and nothing is polled.
class Input : public IInput, public std::enable_shared_from_this<Input> {
public:
    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    std::shared_ptr<IInput> SharedFromThis() override;
    bool Initialize(HWND window, HINSTANCE instance) override;
    void Finalize() override;
    void Update() override;
    bool IsKeyDown(BYTE key) override;
    std::string GetDeviceName(std::int32_t index) override;
    std::int32_t GetDeviceCount() override;
    std::uint32_t GetButtonCount(BYTE index) override;
    DIJOYSTATE* GetDeviceState(BYTE index) override;
    DIMOUSESTATE2* GetCursorPosition(POINT* point) override;
    float GetAxisValue(const DIJOYSTATE* state, std::int32_t code) override;
    bool IsButtonDown(const DIJOYSTATE* state, std::int32_t code) override;

    // The DirectInput holder, null before Initialize and after Finalize.
    IDInput8* GetDInput8() const { return dinput_.get(); }

private:
    std::unique_ptr<IDInput8> dinput_;
    DIMOUSESTATE2 idleMouse_;  // answered while there is no holder
};

// Makes the input object, not yet initialised.
std::shared_ptr<Input> CreateInput();

}  // namespace GX4
