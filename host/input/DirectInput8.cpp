/*
 * Provides DirectInput and XInput entry points over SDL. DirectInput8Create starts SDL's event
 * subsystem and, when it can, the game-controller subsystem. The DirectInput8 it makes registers
 * an event watch that feeds every SDL event into one PhysicalInput, shared with each device it
 * creates. Pads are named by GUIDs built from their SDL instance ids, and XInput user indexes
 * count only the pads that are game controllers.
 */
#include "host/input/DirectInput8.h"

#include <SDL.h>

#include "host/input/PhysicalInput.h"

namespace Host {
namespace {

constexpr BYTE kXInputDevTypeGamepad = 1;
constexpr WORD kXInputSubTypeGamepad = 1;

// SDL runs this as each event is added to its queue and ignores the return value of a watch.
int WatchEvents(void* userData, SDL_Event* event) {
    static_cast<DirectInput8*>(userData)->HandleEvent(*event);
    return 0;
}

// Example: instance 7 gives Data1 7 and Data2 0x4A53. CreateDevice compares a requested GUID
// against this for every pad.
GUID PadInstanceGuid(std::int32_t instanceId) {
    GUID guid;
    guid.Data1 = static_cast<DWORD>(instanceId);
    guid.Data2 = 0x4A53;  // marks a pad's instance identifier
    return guid;
}

}  // namespace

DirectInput8::DirectInput8(std::uint32_t sdlSubsystems)
    : sdlSubsystems_(sdlSubsystems), physical_(std::make_shared<PhysicalInput>()) {
    SDL_AddEventWatch(&WatchEvents, this);
}

// The watch is removed first, so no event reaches this object while it is torn down. The
// subsystems quit are exactly those that DirectInput8Create started.
DirectInput8::~DirectInput8() {
    SDL_DelEventWatch(&WatchEvents, this);
    // Pads close before the subsystems that own them stop.
    physical_->ClosePads();
    SDL_QuitSubSystem(sdlSubsystems_);
}

void DirectInput8::HandleEvent(const SDL_Event& event) { physical_->HandleEvent(event); }

HRESULT DirectInput8::CreateDevice(const GUID& instance, std::unique_ptr<DirectInputDevice8>* device) {
    if (device == nullptr) {
        return DIERR_INVALIDPARAM;
    }
    if (instance == GUID_SysKeyboard) {
        *device = std::make_unique<DirectInputDevice8>(physical_, DirectInputDevice8::Kind::Keyboard, 0);
        return DI_OK;
    }
    if (instance == GUID_SysMouse) {
        *device = std::make_unique<DirectInputDevice8>(physical_, DirectInputDevice8::Kind::Mouse, 0);
        return DI_OK;
    }
    const std::size_t padCount = physical_->GetPadCount();
    // A pad device is identified by its position in PhysicalInput's list, not by its instance id.
    for (std::size_t index = 0; index < padCount; ++index) {
        PhysicalPad pad;
        if (physical_->GetPad(index, &pad) && PadInstanceGuid(pad.instanceId) == instance) {
            *device = std::make_unique<DirectInputDevice8>(physical_, DirectInputDevice8::Kind::Pad, index);
            return DI_OK;
        }
    }
    return DIERR_DEVICENOTREG;
}

HRESULT DirectInput8::EnumDevices(DWORD deviceClass,
                                  const std::function<BOOL(const DIDEVICEINSTANCEA&)>& callback,
                                  DWORD flags) {
    if (deviceClass != DI8DEVCLASS_GAMECTRL) {
        return DIERR_INVALIDPARAM;
    }
    // Enumeration is the only call here that opens pads, and it does so before reading the count.
    // A GetPad failure ends the walk.
    physical_->OpenPads();
    const std::size_t padCount = physical_->GetPadCount();
    for (std::size_t index = 0; index < padCount; ++index) {
        PhysicalPad pad;
        if (!physical_->GetPad(index, &pad)) {
            break;
        }
        // With DIEDFL_ATTACHEDONLY, disconnected pads are skipped.
        if ((flags & DIEDFL_ATTACHEDONLY) != 0 && !pad.connected) {
            continue;
        }
        DIDEVICEINSTANCEA info;
        info.guidInstance = PadInstanceGuid(pad.instanceId);
        info.guidProduct.Data1 = pad.productId;
        info.tszInstanceName = pad.productName;
        info.tszProductName = pad.productName;
        if (callback(info) == DIENUM_STOP) {
            break;
        }
    }
    return DI_OK;
}

// Tells whether the userIndex-th game-controller pad, in list order, is connected. Example: for
// pads [joystick, controller, controller], userIndex 1 lands on list index 2. A disconnected pad
// keeps its rank, so later user indexes do not shift. pad is overwritten even when false is
// returned.
bool DirectInput8::FindXInputPad(DWORD userIndex, PhysicalPad* pad) const {
    DWORD rank = 0;
    const std::size_t padCount = physical_->GetPadCount();
    for (std::size_t index = 0; index < padCount; ++index) {
        if (physical_->GetPad(index, pad) && pad->isGameController) {
            if (rank == userIndex) {
                return pad->connected;
            }
            ++rank;
        }
    }
    return false;
}

DWORD DirectInput8::XInputGetCapabilities(DWORD userIndex, DWORD, XINPUT_CAPABILITIES* capabilities) {
    PhysicalPad pad;
    if (capabilities == nullptr || !FindXInputPad(userIndex, &pad)) {
        return ERROR_DEVICE_NOT_CONNECTED;
    }
    *capabilities = {};
    capabilities->Type = kXInputDevTypeGamepad;
    capabilities->SubType = kXInputSubTypeGamepad;
    return ERROR_SUCCESS;
}

DWORD DirectInput8::XInputGetState(DWORD userIndex, XINPUT_STATE* state) {
    PhysicalPad pad;
    if (state == nullptr || !FindXInputPad(userIndex, &pad)) {
        return ERROR_DEVICE_NOT_CONNECTED;
    }
    state->dwPacketNumber = pad.packetNumber;
    state->Gamepad = pad.gamepad;
    return ERROR_SUCCESS;
}

bool DirectInput8::IsXInputDevice(DWORD productId) {
    const std::size_t padCount = physical_->GetPadCount();
    for (std::size_t index = 0; index < padCount; ++index) {
        PhysicalPad pad;
        if (physical_->GetPad(index, &pad) && pad.isGameController && pad.productId == productId) {
            return true;
        }
    }
    return false;
}

HRESULT DirectInput8Create(HINSTANCE, DWORD version, std::unique_ptr<DirectInput8>* directInput) {
    // Only the exact DIRECTINPUT_VERSION is accepted. The events subsystem is required and the
    // game-controller subsystem is optional; without the controllers, the destructor quits events
    // only. The hint is set before the controller subsystem starts.
    if (directInput == nullptr || version != DIRECTINPUT_VERSION) {
        return DIERR_INVALIDPARAM;
    }
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        return E_FAIL;
    }
    // Pads are read whether or not the window has the keyboard focus (SDL drops their events in
    // the background otherwise); devices set to the foreground level check the focus themselves.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    std::uint32_t subsystems = SDL_INIT_EVENTS;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        subsystems |= SDL_INIT_GAMECONTROLLER;
    }
    *directInput = std::make_unique<DirectInput8>(subsystems);
    return DI_OK;
}

}  // namespace Host
