#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/input/DirectInputTypes.h"
#include "host/input/ServerKeyboard.h"

union SDL_Event;
struct _SDL_Joystick;
struct _SDL_GameController;

namespace Host {

// One attached pad as its events leave it.
struct PhysicalPad {
    static constexpr std::size_t kMaxAxes = 8;
    static constexpr std::size_t kMaxHats = 4;
    static constexpr std::size_t kMaxButtons = 32;

    std::int32_t instanceId = -1;
    std::string productName;  // code page 932
    DWORD productId = 0;      // vendor in the low 16 bits, product in the high 16 bits
    bool isGameController = false;
    bool connected = false;
    std::uint32_t axisCount = 0;
    std::uint32_t hatCount = 0;
    std::uint32_t buttonCount = 0;
    std::array<std::int16_t, kMaxAxes> axes{};
    std::array<std::uint8_t, kMaxHats> hats{};  // SDL hat bits: up 1, right 2, down 4, left 8
    std::array<bool, kMaxButtons> buttons{};
    XINPUT_GAMEPAD gamepad;  // the game-controller view, kept as XInput reports it
    DWORD packetNumber = 0;
};

// The state of keyboard, mouse and pads that SDL events leave behind. Events arrive on the
// thread that pumps the window; the devices read it on the game thread.
class PhysicalInput {
public:
    static constexpr std::size_t kKeyCount = 256;
    static constexpr std::size_t kMouseButtons = 8;

    PhysicalInput() = default;
    ~PhysicalInput();
    PhysicalInput(const PhysicalInput&) = delete;
    PhysicalInput& operator=(const PhysicalInput&) = delete;

    void HandleEvent(const SDL_Event& event);

    // Opens every attached joystick, game controllers as such, in SDL's order. Only the first
    // call opens anything: pads attached later are not seen.
    void OpenPads();
    void ClosePads();

    bool IsFocused() const;
    std::size_t GetPadCount() const;
    // A copy of pad index's state; false past the pad count.
    bool GetPad(std::size_t index, PhysicalPad* pad) const;
    void GetKeys(BYTE keys[kKeyCount]) const;
    // Motion and wheel since the last call, and the buttons held now.
    DIMOUSESTATE2 TakeMouse();

private:
    PhysicalPad* FindPad(std::int32_t instanceId);
    void TakeServerKeys(const ServerKeys& server);

    // Only the thread that reads the window's events reaches it (with the X events it passes on).
    ServerKeyboard serverKeyboard_;
    mutable std::mutex mutex_;
    bool focused_ = true;
    std::array<BYTE, kKeyCount> keys_{};
    DIMOUSESTATE2 mouse_;
    bool padsOpened_ = false;
    std::vector<PhysicalPad> pads_;
    std::vector<_SDL_Joystick*> joysticks_;
    std::vector<_SDL_GameController*> controllers_;
};

}  // namespace Host
