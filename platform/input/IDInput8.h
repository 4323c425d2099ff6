/*
 * Abstract holder that Input forwards to, implemented by DInput8. Create must succeed before the
 * Create calls for the keyboard, pads and mouse. The Update calls poll once per tick, and the
 * queries read the results of the last poll.
 */
#pragma once

#include <cstdint>
#include <string>

#include "host/input/DirectInputTypes.h"
#include "host/win32/Win32Types.h"

namespace GX4 {

// The holder of the DirectInput objects and the polled states, owned by Input.
class IDInput8 {
public:
    virtual ~IDInput8() = default;
    virtual bool Create(HWND window, HINSTANCE instance) = 0;
    virtual void Release() = 0;
    virtual bool CreateKeyboard() = 0;
    virtual bool CreatePads() = 0;
    virtual bool CreateMouse() = 0;
    virtual void UpdateKeyboard() = 0;
    virtual void UpdatePads() = 0;
    virtual void UpdateMouse() = 0;
    virtual bool IsKeyDown(BYTE key) = 0;
    virtual std::int32_t GetPadCount() = 0;
    virtual std::uint32_t GetButtonCount(BYTE index) = 0;
    virtual std::string GetDeviceName(std::int32_t index) = 0;
    virtual DIJOYSTATE* GetPadState(BYTE index) = 0;
    virtual DIMOUSESTATE2* GetMouseState(POINT* point) = 0;
    virtual float GetAxisValue(const DIJOYSTATE* state, std::int32_t code) = 0;
    virtual bool IsButtonDown(const DIJOYSTATE* state, std::int32_t code) = 0;
};

}  // namespace GX4
