/*
 * Holds the keyboard, mouse and pad state left by SDL events under a single mutex: HandleEvent
 * writes it on the event thread, and the getters copy it out for devices on the game thread.
 * Keyboard bytes come from SDL key events and, on X11, from ServerKeyboard's readings of the
 * server's own key events, whichever arrived last. Pads are opened once by OpenPads, kept in SDL's
 * device order and matched to events by SDL instance id. Each pad holds a raw joystick view and an
 * XInput-shaped view with a packet counter. ClosePads, also run by the destructor, releases SDL
 * handles outside the lock.
 */
#include "host/input/PhysicalInput.h"

#include <SDL.h>

#include <algorithm>

#include "host/input/KeyCodes.h"
#include "host/text/TextCodec.h"

namespace Host {
namespace {

// A wheel event with y = 2 adds 240 to lZ.
constexpr std::int32_t kWheelDelta = 120;  // one notch, as Windows counts it

// Indexes DIMOUSESTATE2::rgbButtons; only the first five of its eight slots are ever set, and
// other SDL buttons are ignored.
int MouseButtonIndex(std::uint8_t sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        case SDL_BUTTON_X1: return 3;
        case SDL_BUTTON_X2: return 4;
        default: return -1;
    }
}

// Buttons without an XInput bit give 0, so their presses and releases leave wButtons unchanged.
WORD ControllerButtonBit(std::uint8_t button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: return XINPUT_GAMEPAD_A;
        case SDL_CONTROLLER_BUTTON_B: return XINPUT_GAMEPAD_B;
        case SDL_CONTROLLER_BUTTON_X: return XINPUT_GAMEPAD_X;
        case SDL_CONTROLLER_BUTTON_Y: return XINPUT_GAMEPAD_Y;
        case SDL_CONTROLLER_BUTTON_START: return XINPUT_GAMEPAD_START;
        case SDL_CONTROLLER_BUTTON_BACK: return XINPUT_GAMEPAD_BACK;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return XINPUT_GAMEPAD_LEFT_THUMB;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return XINPUT_GAMEPAD_RIGHT_THUMB;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return XINPUT_GAMEPAD_LEFT_SHOULDER;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return XINPUT_GAMEPAD_RIGHT_SHOULDER;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return XINPUT_GAMEPAD_DPAD_UP;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return XINPUT_GAMEPAD_DPAD_DOWN;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return XINPUT_GAMEPAD_DPAD_LEFT;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return XINPUT_GAMEPAD_DPAD_RIGHT;
        default: return 0;
    }
}

// SDL's stick y grows downwards; XInput's grows upwards.
std::int16_t InvertedThumb(std::int16_t value) {
    // Negating in int and clamping keeps -32768 from becoming 32768, which does not fit; 100
    // becomes -100.
    return static_cast<std::int16_t>(std::min(32767, -static_cast<int>(value)));
}

// SDL triggers run 0..32767, XInput's 0..255.
BYTE TriggerByte(std::int16_t value) {
    // Negative values count as 0; 32767 gives 255 and 16384 gives 127.
    return static_cast<BYTE>(std::max(0, static_cast<int>(value)) * 255 / 32767);
}

// Axes SDL may add beyond these six are ignored.
void ApplyControllerAxis(XINPUT_GAMEPAD& pad, std::uint8_t axis, std::int16_t value) {
    switch (axis) {
        case SDL_CONTROLLER_AXIS_LEFTX: pad.sThumbLX = value; break;
        case SDL_CONTROLLER_AXIS_LEFTY: pad.sThumbLY = InvertedThumb(value); break;
        case SDL_CONTROLLER_AXIS_RIGHTX: pad.sThumbRX = value; break;
        case SDL_CONTROLLER_AXIS_RIGHTY: pad.sThumbRY = InvertedThumb(value); break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: pad.bLeftTrigger = TriggerByte(value); break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: pad.bRightTrigger = TriggerByte(value); break;
        default: break;
    }
}

// A null name gives an empty string; otherwise the UTF-8 name is converted to code page 932, as
// PhysicalPad::productName holds.
std::string ProductName(const char* utf8Name) {
    if (utf8Name == nullptr) {
        return {};
    }
    return Utf8ToCp932(utf8Name);
}

}  // namespace

PhysicalInput::~PhysicalInput() { ClosePads(); }

// Linear search by SDL instance id; the caller must hold mutex_, and the pointer is valid only
// until pads_ is replaced. Events from joysticks not in the list find nothing and are dropped.
PhysicalPad* PhysicalInput::FindPad(std::int32_t instanceId) {
    for (PhysicalPad& pad : pads_) {
        if (pad.instanceId == instanceId) {
            return &pad;
        }
    }
    return nullptr;
}

void PhysicalInput::HandleEvent(const SDL_Event& event) {
    // Outside the lock: the first one asks the server for its keyboard's description, and the
    // game thread's reads take the lock.
    const std::optional<ServerKeys> server = serverKeyboard_.Follow(event);
    std::lock_guard lock(mutex_);
    // A reading of the server's keys replaces handling of this event.
    if (server) {
        TakeServerKeys(*server);
        return;
    }
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const std::uint8_t dik = ScancodeToDik(event.key.keysym.scancode);
            // Keys with no DirectInput code are ignored.
            if (dik != 0) {
                keys_[dik] = event.type == SDL_KEYDOWN ? 0x80 : 0;
            }
            break;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                focused_ = true;
            } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Held keys and mouse buttons are cleared so nothing stays pressed while their
                // releases go to another window; pending motion is kept.
                focused_ = false;
                keys_.fill(0);
                std::fill(std::begin(mouse_.rgbButtons), std::end(mouse_.rgbButtons), 0);
            }
            break;
        case SDL_MOUSEMOTION:
            // Relative motion accumulates until TakeMouse resets it.
            mouse_.lX += event.motion.xrel;
            mouse_.lY += event.motion.yrel;
            break;
        case SDL_MOUSEWHEEL: {
            std::int32_t notches = event.wheel.y;
            // SDL reports flipped scrolling with y negated; negating again restores the physical
            // wheel direction.
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                notches = -notches;
            }
            mouse_.lZ += notches * kWheelDelta;
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int index = MouseButtonIndex(event.button.button);
            if (index >= 0) {
                mouse_.rgbButtons[index] = event.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
            }
            break;
        }
        case SDL_JOYAXISMOTION:
            // Events from unknown pads, or with an axis, hat or button index past the arrays, are
            // dropped.
            if (PhysicalPad* pad = FindPad(event.jaxis.which);
                pad != nullptr && event.jaxis.axis < PhysicalPad::kMaxAxes) {
                pad->axes[event.jaxis.axis] = event.jaxis.value;
            }
            break;
        case SDL_JOYHATMOTION:
            if (PhysicalPad* pad = FindPad(event.jhat.which);
                pad != nullptr && event.jhat.hat < PhysicalPad::kMaxHats) {
                pad->hats[event.jhat.hat] = event.jhat.value;
            }
            break;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            if (PhysicalPad* pad = FindPad(event.jbutton.which);
                pad != nullptr && event.jbutton.button < PhysicalPad::kMaxButtons) {
                pad->buttons[event.jbutton.button] = event.type == SDL_JOYBUTTONDOWN;
            }
            break;
        case SDL_CONTROLLERAXISMOTION:
            if (PhysicalPad* pad = FindPad(event.caxis.which); pad != nullptr) {
                ApplyControllerAxis(pad->gamepad, event.caxis.axis, event.caxis.value);
                // The packet number grows on every controller event for the pad, even one for an
                // unmapped axis or an unchanged value.
                ++pad->packetNumber;
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (PhysicalPad* pad = FindPad(event.cbutton.which); pad != nullptr) {
                const WORD bit = ControllerButtonBit(event.cbutton.button);
                if (event.type == SDL_CONTROLLERBUTTONDOWN) {
                    pad->gamepad.wButtons |= bit;
                } else {
                    pad->gamepad.wButtons &= static_cast<WORD>(~bit);
                }
                ++pad->packetNumber;
            }
            break;
        case SDL_JOYDEVICEREMOVED:
            // The pad keeps its place in the list and reads as disconnected from now on.
            if (PhysicalPad* pad = FindPad(event.jdevice.which); pad != nullptr) {
                // All inputs are zeroed so the pad reads neutral; it stays in pads_, so pad
                // indices remain stable.
                pad->connected = false;
                pad->axes.fill(0);
                pad->hats.fill(0);
                pad->buttons.fill(false);
                pad->gamepad = {};
            }
            break;
        default:
            break;
    }
}

void PhysicalInput::TakeServerKeys(const ServerKeys& server) {
    // Keys that reach another window are not this window's to hold.
    if (!focused_) {
        return;
    }
    // Only keys the server's keyboard names are written; the others keep their SDL-derived state.
    for (std::size_t dik = 0; dik < kKeyCount; ++dik) {
        if (server.named[dik]) {
            keys_[dik] = server.down[dik] ? 0x80 : 0;
        }
    }
}

void PhysicalInput::OpenPads() {
    // Returning before padsOpened_ is set means a later call, once the joystick subsystem is up,
    // can still open the pads.
    if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // Setting the flag under the lock before opening makes a second call return at once, even
        // one made while the first is still opening.
        if (padsOpened_) {
            return;
        }
        padsOpened_ = true;
    }
    // Opening a pad can send events, and the event watch takes the lock: open without it.
    std::vector<PhysicalPad> pads;
    std::vector<SDL_Joystick*> joysticks;
    std::vector<SDL_GameController*> controllers;
    const int count = SDL_NumJoysticks();
    for (int deviceIndex = 0; deviceIndex < count; ++deviceIndex) {
        SDL_Joystick* joystick = nullptr;
        SDL_GameController* controller = nullptr;
        // A game controller is opened through the controller API and its joystick is taken from
        // it, so only the controller handle is closed later; the joysticks list holds null for it.
        if (SDL_IsGameController(deviceIndex)) {
            controller = SDL_GameControllerOpen(deviceIndex);
            joystick = controller != nullptr ? SDL_GameControllerGetJoystick(controller) : nullptr;
        } else {
            joystick = SDL_JoystickOpen(deviceIndex);
        }
        // A device that fails to open is skipped, so a pad's index can differ from SDL's device
        // index.
        if (joystick == nullptr) {
            if (controller != nullptr) {
                SDL_GameControllerClose(controller);
            }
            continue;
        }
        PhysicalPad pad;
        pad.instanceId = SDL_JoystickInstanceID(joystick);
        pad.productName = ProductName(SDL_JoystickName(joystick));
        // Vendor 0x1234 with product 0x5678 gives 0x56781234.
        pad.productId = static_cast<DWORD>(SDL_JoystickGetVendor(joystick)) |
                        static_cast<DWORD>(SDL_JoystickGetProduct(joystick)) << 16;
        pad.isGameController = controller != nullptr;
        pad.connected = true;
        // A negative count, which SDL returns on error, becomes 0.
        pad.axisCount = static_cast<std::uint32_t>(std::max(0, SDL_JoystickNumAxes(joystick)));
        pad.hatCount = static_cast<std::uint32_t>(std::max(0, SDL_JoystickNumHats(joystick)));
        pad.buttonCount = static_cast<std::uint32_t>(std::max(0, SDL_JoystickNumButtons(joystick)));
        const std::size_t axisCount = std::min<std::size_t>(pad.axisCount, PhysicalPad::kMaxAxes);
        // Axes are read once here so a stick away from rest reads correctly before its first
        // motion event; hats and buttons start released.
        for (std::size_t axis = 0; axis < axisCount; ++axis) {
            pad.axes[axis] = SDL_JoystickGetAxis(joystick, static_cast<int>(axis));
        }
        pads.push_back(pad);
        joysticks.push_back(controller != nullptr ? nullptr : joystick);
        controllers.push_back(controller);
    }
    std::lock_guard lock(mutex_);
    // Everything is published together under the lock; before this point FindPad finds none of
    // these pads, so their events were dropped.
    pads_ = std::move(pads);
    joysticks_ = std::move(joysticks);
    controllers_ = std::move(controllers);
}

// Handles are swapped out under the lock and closed outside it; pads stay listed as disconnected,
// so indices stay valid, and a second call finds nothing to close.
void PhysicalInput::ClosePads() {
    std::vector<SDL_Joystick*> joysticks;
    std::vector<SDL_GameController*> controllers;
    {
        std::lock_guard lock(mutex_);
        joysticks.swap(joysticks_);
        controllers.swap(controllers_);
        for (PhysicalPad& pad : pads_) {
            pad.connected = false;
        }
    }
    for (SDL_GameController* controller : controllers) {
        if (controller != nullptr) {
            SDL_GameControllerClose(controller);
        }
    }
    for (SDL_Joystick* joystick : joysticks) {
        if (joystick != nullptr) {
            SDL_JoystickClose(joystick);
        }
    }
}

bool PhysicalInput::IsFocused() const {
    std::lock_guard lock(mutex_);
    return focused_;
}

std::size_t PhysicalInput::GetPadCount() const {
    std::lock_guard lock(mutex_);
    return pads_.size();
}

bool PhysicalInput::GetPad(std::size_t index, PhysicalPad* pad) const {
    std::lock_guard lock(mutex_);
    if (index >= pads_.size()) {
        return false;
    }
    *pad = pads_[index];
    return true;
}

// The caller's buffer must hold kKeyCount bytes.
void PhysicalInput::GetKeys(BYTE keys[kKeyCount]) const {
    std::lock_guard lock(mutex_);
    std::copy(keys_.begin(), keys_.end(), keys);
}

DIMOUSESTATE2 PhysicalInput::TakeMouse() {
    std::lock_guard lock(mutex_);
    // Buttons stay as they are; only the motion and wheel totals are reset.
    DIMOUSESTATE2 state = mouse_;
    mouse_.lX = 0;
    mouse_.lY = 0;
    mouse_.lZ = 0;
    return state;
}

}  // namespace Host
