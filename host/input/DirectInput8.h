#pragma once

#include <functional>
#include <memory>

#include "host/input/DirectInputDevice8.h"
#include "host/input/DirectInputTypes.h"

union SDL_Event;

namespace Host {

class PhysicalInput;
struct PhysicalPad;

// The DirectInput 8 object, with the XInput calls beside it: SDL's keyboard, mouse, joystick
// and game-controller events feed it through an event watch. Game controllers are the XInput
// pads (user index = their rank among the enumerated game controllers); every joystick is
// also a DirectInput pad.
class DirectInput8 {
public:
    explicit DirectInput8(std::uint32_t sdlSubsystems);
    ~DirectInput8();
    DirectInput8(const DirectInput8&) = delete;
    DirectInput8& operator=(const DirectInput8&) = delete;

    HRESULT CreateDevice(const GUID& instance, std::unique_ptr<DirectInputDevice8>* device);
    // Enumerates the pads (DI8DEVCLASS_GAMECTRL); the pad list is fixed by the first call.
    HRESULT EnumDevices(DWORD deviceClass,
                        const std::function<BOOL(const DIDEVICEINSTANCEA&)>& callback, DWORD flags);

    DWORD XInputGetCapabilities(DWORD userIndex, DWORD flags, XINPUT_CAPABILITIES* capabilities);
    DWORD XInputGetState(DWORD userIndex, XINPUT_STATE* state);
    // True when an XInput-capable pad with this product identifier (vendor in the low 16 bits,
    // product in the high 16 bits) is attached.
    bool IsXInputDevice(DWORD productId);

    // The event watch calls this for every event SDL queues; tests call it with made events.
    void HandleEvent(const SDL_Event& event);

private:
    bool FindXInputPad(DWORD userIndex, PhysicalPad* pad) const;

    std::uint32_t sdlSubsystems_;
    std::shared_ptr<PhysicalInput> physical_;
};

// Makes the DirectInput object; fails when SDL's event subsystem cannot start. Pads are
// available only when the joystick subsystems start too.
HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, std::unique_ptr<DirectInput8>* directInput);

}  // namespace Host
