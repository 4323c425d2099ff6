#pragma once

// The DirectInput 8 and XInput records that the input object reads and hands to the engine and
// the scripts. Layouts are Windows' own: scripts and replays see these sizes.

#include <cstdint>
#include <string>

#include "host/win32/Win32Types.h"

// Joystick state (80 bytes): six axes, two sliders, four point-of-view hats, 32 button bytes.
struct DIJOYSTATE {
    LONG lX = 0;
    LONG lY = 0;
    LONG lZ = 0;
    LONG lRx = 0;
    LONG lRy = 0;
    LONG lRz = 0;
    LONG rglSlider[2] = {};
    DWORD rgdwPOV[4] = {};
    BYTE rgbButtons[32] = {};
};
static_assert(sizeof(DIJOYSTATE) == 80);

// Extended mouse state (20 bytes): relative X, Y and wheel since the last read, eight buttons.
struct DIMOUSESTATE2 {
    LONG lX = 0;
    LONG lY = 0;
    LONG lZ = 0;
    BYTE rgbButtons[8] = {};
};
static_assert(sizeof(DIMOUSESTATE2) == 20);

struct XINPUT_GAMEPAD {
    WORD wButtons = 0;
    BYTE bLeftTrigger = 0;
    BYTE bRightTrigger = 0;
    std::int16_t sThumbLX = 0;
    std::int16_t sThumbLY = 0;
    std::int16_t sThumbRX = 0;
    std::int16_t sThumbRY = 0;
};
static_assert(sizeof(XINPUT_GAMEPAD) == 12);

struct XINPUT_STATE {
    DWORD dwPacketNumber = 0;
    XINPUT_GAMEPAD Gamepad;
};

struct XINPUT_CAPABILITIES {
    BYTE Type = 0;
    BYTE SubType = 0;
    WORD Flags = 0;
    XINPUT_GAMEPAD Gamepad;
};

inline constexpr WORD XINPUT_GAMEPAD_DPAD_UP = 0x0001;
inline constexpr WORD XINPUT_GAMEPAD_DPAD_DOWN = 0x0002;
inline constexpr WORD XINPUT_GAMEPAD_DPAD_LEFT = 0x0004;
inline constexpr WORD XINPUT_GAMEPAD_DPAD_RIGHT = 0x0008;
inline constexpr WORD XINPUT_GAMEPAD_START = 0x0010;
inline constexpr WORD XINPUT_GAMEPAD_BACK = 0x0020;
inline constexpr WORD XINPUT_GAMEPAD_LEFT_THUMB = 0x0040;
inline constexpr WORD XINPUT_GAMEPAD_RIGHT_THUMB = 0x0080;
inline constexpr WORD XINPUT_GAMEPAD_LEFT_SHOULDER = 0x0100;
inline constexpr WORD XINPUT_GAMEPAD_RIGHT_SHOULDER = 0x0200;
inline constexpr WORD XINPUT_GAMEPAD_A = 0x1000;
inline constexpr WORD XINPUT_GAMEPAD_B = 0x2000;
inline constexpr WORD XINPUT_GAMEPAD_X = 0x4000;
inline constexpr WORD XINPUT_GAMEPAD_Y = 0x8000;

inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;

inline constexpr DWORD DIRECTINPUT_VERSION = 0x0800;

// Cooperative level flags.
inline constexpr DWORD DISCL_EXCLUSIVE = 0x1;
inline constexpr DWORD DISCL_NONEXCLUSIVE = 0x2;
inline constexpr DWORD DISCL_FOREGROUND = 0x4;
inline constexpr DWORD DISCL_BACKGROUND = 0x8;
inline constexpr DWORD DISCL_NOWINKEY = 0x10;

inline constexpr DWORD DI8DEVCLASS_GAMECTRL = 4;
inline constexpr DWORD DIEDFL_ATTACHEDONLY = 0x1;
inline constexpr DWORD DIDFT_AXIS = 0x3;  // absolute and relative axes
inline constexpr DWORD DIPROPAXISMODE_REL = 1;

inline constexpr BOOL DIENUM_STOP = 0;
inline constexpr BOOL DIENUM_CONTINUE = 1;

inline constexpr HRESULT DI_OK = S_OK;
inline constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
inline constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
inline constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;

inline constexpr GUID GUID_SysMouse{0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID GUID_SysKeyboard{0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// A device data format: only its size tells the stand-in which one is meant.
struct DIDATAFORMAT {
    DWORD dwDataSize = 0;
};
inline constexpr DIDATAFORMAT c_dfDIKeyboard{256};
inline constexpr DIDATAFORMAT c_dfDIMouse2{sizeof(DIMOUSESTATE2)};
inline constexpr DIDATAFORMAT c_dfDIJoystick{sizeof(DIJOYSTATE)};

struct DIDEVICEINSTANCEA {
    GUID guidInstance;
    GUID guidProduct;  // Data1: vendor in the low 16 bits, product in the high 16 bits
    DWORD dwDevType = 0;
    std::string tszInstanceName;
    std::string tszProductName;
};

struct DIDEVICEOBJECTINSTANCEA {
    DWORD dwOfs = 0;
    DWORD dwType = 0;
};

struct DIDEVCAPS {
    DWORD dwFlags = 0;
    DWORD dwDevType = 0;
    DWORD dwAxes = 0;
    DWORD dwButtons = 0;
    DWORD dwPOVs = 0;
};

inline constexpr DWORD DIPH_DEVICE = 0;
inline constexpr DWORD DIPH_BYID = 2;
inline constexpr DWORD DIPROP_AXISMODE = 2;
inline constexpr DWORD DIPROP_RANGE = 4;

struct DIPROPHEADER {
    DWORD dwObj = 0;
    DWORD dwHow = DIPH_DEVICE;
};

struct DIPROPDWORD {
    DIPROPHEADER diph;
    DWORD dwData = 0;
};

struct DIPROPRANGE {
    DIPROPHEADER diph;
    LONG lMin = 0;
    LONG lMax = 0;
};

inline constexpr DWORD DIDFT_ABSAXIS = 0x2;
constexpr DWORD DIDFT_MAKEINSTANCE(DWORD n) { return (n & 0xFFFF) << 8; }
constexpr DWORD DIDFT_GETINSTANCE(DWORD type) { return (type >> 8) & 0xFFFF; }
