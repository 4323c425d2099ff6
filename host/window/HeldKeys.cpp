#include "host/window/HeldKeys.h"

#include <SDL_syswm.h>
#include <X11/keysym.h>

#include <algorithm>
#include <utility>

namespace Host {
namespace {

constexpr char kDataName[] = "vireo.heldKeys";

// The X key symbol of a key the game tells apart (0 for others). Printable keys have their
// Latin-1 character as both.
KeySym KeySymOf(SDL_Keycode key)
{
    if ((key >= SDLK_a && key <= SDLK_z) || (key >= SDLK_0 && key <= SDLK_9) || key == SDLK_SPACE)
        return static_cast<KeySym>(key);
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return XK_F1 + static_cast<KeySym>(key - SDLK_F1);
    switch (key) {
    case SDLK_RETURN:
        return XK_Return;
    case SDLK_KP_ENTER:
        return XK_KP_Enter;
    case SDLK_ESCAPE:
        return XK_Escape;
    case SDLK_BACKSPACE:
        return XK_BackSpace;
    case SDLK_TAB:
        return XK_Tab;
    case SDLK_LEFT:
        return XK_Left;
    case SDLK_RIGHT:
        return XK_Right;
    case SDLK_UP:
        return XK_Up;
    case SDLK_DOWN:
        return XK_Down;
    case SDLK_DELETE:
        return XK_Delete;
    case SDLK_LALT:
        return XK_Alt_L;
    case SDLK_RALT:
        return XK_Alt_R;
    default:
        return 0;
    }
}

// The keys the game tells apart, by their X key symbols.
std::vector<SDL_Keycode> KeysTold()
{
    std::vector<SDL_Keycode> keys;
    for (SDL_Keycode key = SDLK_a; key <= SDLK_z; ++key)
        keys.push_back(key);
    for (SDL_Keycode key = SDLK_0; key <= SDLK_9; ++key)
        keys.push_back(key);
    for (SDL_Keycode key = SDLK_F1; key <= SDLK_F12; ++key)
        keys.push_back(key);
    for (SDL_Keycode key : {SDLK_SPACE, SDLK_RETURN, SDLK_KP_ENTER, SDLK_ESCAPE, SDLK_BACKSPACE, SDLK_TAB, SDLK_LEFT,
                            SDLK_RIGHT, SDLK_UP, SDLK_DOWN, SDLK_DELETE, SDLK_LALT, SDLK_RALT})
        keys.push_back(key);
    return keys;
}

// On the window's thread: the keys the X server has down now. Other video drivers report none.
std::vector<SDL_Keycode> KeysDownOnServer(SDL_Window* window)
{
    std::vector<SDL_Keycode> down;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return down;
    Display* display = info.info.x11.display;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    for (SDL_Keycode key : KeysTold()) {
        const KeyCode code = XKeysymToKeycode(display, KeySymOf(key));
        if (code != 0 && (static_cast<unsigned char>(keys[code / 8]) & (1u << (code % 8))) != 0)
            down.push_back(key);
    }
    return down;
}

// On the window's thread: whether a key-down of the key waits in SDL's queue once every event the
// server sent before now has reached it.
bool PressWaiting(SDL_Keycode key)
{
    SDL_PumpEvents();
    SDL_Event waiting[64];
    const int count = SDL_PeepEvents(waiting, 64, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN);
    for (int i = 0; i < count; ++i) {
        if (waiting[i].key.keysym.sym == key)
            return true;
    }
    return count == 64;  // more than it looked at: keep the key
}

}  // namespace

HeldKeys::HeldKeys(std::function<std::vector<SDL_Keycode>()> keysDown, std::function<bool(SDL_Keycode)> pressWaiting)
    : keysDown_(std::move(keysDown)), pressWaiting_(std::move(pressWaiting))
{
}

bool HeldKeys::Follow(const SDL_Event& event)
{
    if (!heldOver_.empty()) {
        // Up now, and no repeat from before its release still on the way.
        const std::vector<SDL_Keycode> down = keysDown_();
        std::erase_if(heldOver_, [&](SDL_Keycode key) {
            return std::find(down.begin(), down.end(), key) == down.end() && !pressWaiting_(key);
        });
    }
    if (event.type == SDL_KEYDOWN) {
        lastUps_.clear();
        // From here on SDL has the key down again and marks its repeats itself.
        return event.key.repeat != 0 || std::erase(heldOver_, event.key.keysym.sym) > 0;
    }
    if (event.type == SDL_KEYUP) {
        const SDL_Keycode key = event.key.keysym.sym;
        lastUps_.push_back(key);
        std::erase(heldOver_, key);
        // Up for SDL while the keyboard still holds it and no new press of it is on the way: SDL
        // let go of it (a window manager took the keyboard for less time than SDL waits before it
        // says so, and SDL let go of every key without a focus event).
        const std::vector<SDL_Keycode> down = keysDown_();
        if (std::find(down.begin(), down.end(), key) != down.end() && !pressWaiting_(key))
            heldOver_.push_back(key);
        return false;
    }
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        letGo_ = std::move(lastUps_);
    } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED &&
               !letGo_.empty()) {
        // Only keys let go of then: a key pressed since belongs to a press of its own. A key
        // already up again whose repeat is still on the way was held too.
        heldOver_.clear();
        const std::vector<SDL_Keycode> down = keysDown_();
        for (SDL_Keycode key : letGo_) {
            if (std::find(down.begin(), down.end(), key) != down.end() || pressWaiting_(key))
                heldOver_.push_back(key);
        }
        letGo_.clear();
    }
    lastUps_.clear();
    return false;
}

HeldKeys* HeldKeysOf(SDL_Window* window)
{
    if (window == nullptr)
        return nullptr;
    if (auto* held = static_cast<HeldKeys*>(SDL_GetWindowData(window, kDataName)))
        return held;
    auto* held = new HeldKeys([window] { return KeysDownOnServer(window); }, PressWaiting);
    SDL_SetWindowData(window, kDataName, held);
    return held;
}

void ForgetHeldKeys(SDL_Window* window)
{
    if (window == nullptr)
        return;
    delete static_cast<HeldKeys*>(SDL_SetWindowData(window, kDataName, nullptr));
}

}  // namespace Host
