/*
 * Builds SDL_Event values for keys, focus, mouse, joystick and controller input that tests hand to
 * HandleEvent, and attaches SDL virtual joysticks. SdlJoysticks holds SDL initialisation for the
 * life of a fixture and must exist before any pad is attached.
 */
#pragma once

// Made-up SDL events and virtual pads for driving the input stand-ins in tests.

#include <SDL.h>

#include <cstdint>

namespace TestInput {

inline SDL_Event KeyEvent(SDL_Scancode scancode, bool down) {
    // Each event starts zeroed, so every field the helper does not set, such as the timestamp and
    // window id, is 0.
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.scancode = scancode;
    return event;
}

inline SDL_Event FocusEvent(bool gained) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    return event;
}

inline SDL_Event MouseMotionEvent(int dx, int dy) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.xrel = dx;
    event.motion.yrel = dy;
    return event;
}

inline SDL_Event MouseWheelEvent(int notches, bool flipped = false) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = notches;
    // The flipped direction is what makes a notch count against normal ones when the layer reads
    // the wheel.
    event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return event;
}

inline SDL_Event MouseButtonEvent(std::uint8_t button, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    return event;
}

inline SDL_Event JoyAxisEvent(SDL_JoystickID which, std::uint8_t axis, std::int16_t value) {
    SDL_Event event{};
    event.type = SDL_JOYAXISMOTION;
    event.jaxis.which = which;
    event.jaxis.axis = axis;
    event.jaxis.value = value;
    return event;
}

inline SDL_Event JoyHatEvent(SDL_JoystickID which, std::uint8_t hat, std::uint8_t value) {
    SDL_Event event{};
    event.type = SDL_JOYHATMOTION;
    event.jhat.which = which;
    event.jhat.hat = hat;
    event.jhat.value = value;
    return event;
}

inline SDL_Event JoyButtonEvent(SDL_JoystickID which, std::uint8_t button, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    event.jbutton.which = which;
    event.jbutton.button = button;
    return event;
}

inline SDL_Event ControllerAxisEvent(SDL_JoystickID which, SDL_GameControllerAxis axis, std::int16_t value) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERAXISMOTION;
    event.caxis.which = which;
    // caxis.axis is an 8-bit field, so the enum is narrowed here, as is the button below.
    event.caxis.axis = static_cast<std::uint8_t>(axis);
    event.caxis.value = value;
    return event;
}

inline SDL_Event ControllerButtonEvent(SDL_JoystickID which, SDL_GameControllerButton button, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    event.cbutton.which = which;
    event.cbutton.button = static_cast<std::uint8_t>(button);
    return event;
}

inline SDL_Event DeviceRemovedEvent(SDL_JoystickID which) {
    SDL_Event event{};
    event.type = SDL_JOYDEVICEREMOVED;
    event.jdevice.which = which;
    return event;
}

// Attaches a virtual pad; answers its device index, or -1.
inline int AttachVirtualPad(bool gameController, std::uint16_t vendor, std::uint16_t product,
                            std::uint16_t axes, std::uint16_t buttons, std::uint16_t hats) {
    SDL_VirtualJoystickDesc desc{};
    // SDL checks the version field before taking the description.
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    // The type decides whether SDL treats the pad as a game controller, which is what gives it
    // XInput controller events, or as a plain arcade stick.
    desc.type = static_cast<std::uint16_t>(gameController ? SDL_JOYSTICK_TYPE_GAMECONTROLLER
                                                          : SDL_JOYSTICK_TYPE_ARCADE_STICK);
    desc.naxes = axes;
    desc.nbuttons = buttons;
    desc.nhats = hats;
    desc.vendor_id = vendor;
    desc.product_id = product;
    desc.name = gameController ? "Virtual Pad" : "Virtual Stick";
    return SDL_JoystickAttachVirtualEx(&desc);
}

// SDL with the joystick subsystems for the life of a test; undone by SDL_Quit.
struct SdlJoysticks {
    // Initialising the game controller subsystem brings up the joystick subsystem with it. A
    // failure is recorded in ok, not thrown, so the fixture's SetUp can report SDL_GetError.
    SdlJoysticks() { ok = SDL_Init(SDL_INIT_GAMECONTROLLER) == 0; }
    ~SdlJoysticks() { SDL_Quit(); }
    // Copies are deleted so that SDL_Quit runs only once per instance.
    SdlJoysticks(const SdlJoysticks&) = delete;
    SdlJoysticks& operator=(const SdlJoysticks&) = delete;
    bool ok = false;
};

}  // namespace TestInput
