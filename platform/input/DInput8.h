#pragma once

#include <array>
#include <memory>
#include <vector>

#include "host/input/DirectInput8.h"
#include "platform/input/IDInput8.h"

namespace GX4 {

// Holds the DirectInput objects, the pad list fixed when it was made, and the states of the
// last poll. Used on the game thread only.
class DInput8 : public IDInput8 {
public:
    DInput8() = default;
    ~DInput8() override;
    DInput8(const DInput8&) = delete;
    DInput8& operator=(const DInput8&) = delete;

    bool Create(HWND window, HINSTANCE instance) override;
    void Release() override;
    bool CreateKeyboard() override;
    bool CreatePads() override;
    bool CreateMouse() override;
    void UpdateKeyboard() override;
    void UpdatePads() override;
    void UpdateMouse() override;
    bool IsKeyDown(BYTE key) override;
    std::int32_t GetPadCount() override;
    std::uint32_t GetButtonCount(BYTE index) override;
    std::string GetDeviceName(std::int32_t index) override;
    DIJOYSTATE* GetPadState(BYTE index) override;
    DIMOUSESTATE2* GetMouseState(POINT* point) override;
    float GetAxisValue(const DIJOYSTATE* state, std::int32_t code) override;
    bool IsButtonDown(const DIJOYSTATE* state, std::int32_t code) override;

    // The DirectInput object, for feeding it events; null before Create.
    Host::DirectInput8* GetDirectInput() const { return directInput_.get(); }

private:
    using Device = std::unique_ptr<Host::DirectInputDevice8>;

    BOOL AddPad(const DIDEVICEINSTANCEA& instance);
    void ReadXInputPad(std::size_t index);

    HWND window_ = nullptr;
    std::unique_ptr<Host::DirectInput8> directInput_;
    Device keyboard_;
    Device mouse_;
    std::vector<Device> padDevices_;
    std::vector<std::string> padNames_;
    std::array<BYTE, 256> keyStates_{};
    std::uint8_t padCount_ = 0;
    std::vector<DIJOYSTATE> padStates_;
    std::vector<std::uint32_t> buttonCounts_;
    std::vector<std::int8_t> xinputIndices_;
    DIMOUSESTATE2 mouseState_;
};

// A pad state with nothing held and every hat centred.
DIJOYSTATE NeutralPadState();

}  // namespace GX4
