#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/input/DirectInputTypes.h"
#include "host/win32/Win32Types.h"

namespace GX4 {

// The program's one reader of the keyboard, the mouse and the pads. Start-up creates it with
// CreateInput (Input.h) and initialises it; the tick calls Update once, before any script runs.
class IInput {
public:
    virtual ~IInput() = default;

    virtual std::shared_ptr<IInput> SharedFromThis() = 0;
    virtual bool Initialize(HWND window, HINSTANCE instance) = 0;
    virtual void Finalize() = 0;
    // Polls keyboard, pads and mouse, in this order.
    virtual void Update() = 0;
    virtual bool IsKeyDown(BYTE key) = 0;
    // The pad's product name, "keyboard" for -1, "" for anything else.
    virtual std::string GetDeviceName(std::int32_t index) = 0;
    virtual std::int32_t GetDeviceCount() = 0;
    virtual std::uint32_t GetButtonCount(BYTE index) = 0;
    // The pad's state of the last poll; null past the pad count.
    virtual DIJOYSTATE* GetDeviceState(BYTE index) = 0;
    // Fills point (when given) with the cursor in client coordinates now; answers the mouse
    // state of the last poll.
    virtual DIMOUSESTATE2* GetCursorPosition(POINT* point) = 0;
    virtual float GetAxisValue(const DIJOYSTATE* state, std::int32_t code) = 0;
    virtual bool IsButtonDown(const DIJOYSTATE* state, std::int32_t code) = 0;
};

}  // namespace GX4
