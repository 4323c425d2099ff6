/*
 * Implements each DirectInput device over the shared PhysicalInput state. A device learns its data
 * size from SetDataFormat and must then be acquired; GetDeviceState then copies out the keyboard
 * bytes, the accumulated mouse state, or a pad's state rebuilt as a DIJOYSTATE. Pad devices fetch
 * a fresh copy of their pad by index on every call, so a removed pad shows up as lost input.
 * Per-axis ranges set through SetProperty rescale SDL's signed 16-bit axis values on each read. A
 * foreground cooperative level ties acquisition to the window focus that PhysicalInput tracks.
 */
#include "host/input/DirectInputDevice8.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "host/input/PhysicalInput.h"

namespace Host {
namespace {

// With this default range, ScaleAxis maps -32768 to 0, 0 to 32768 and 32767 to 65535.
constexpr LONG kDefaultRangeMax = 65535;
// Reported for a centred hat and for every hat slot past the pad's hat count.
constexpr DWORD kPovCentred = 0xFFFFFFFF;
constexpr DWORD kDevTypeKeyboard = 0x13;
constexpr DWORD kDevTypeMouse = 0x12;
constexpr DWORD kDevTypeGamepad = 0x15;
// Button bytes carry only the high bit when pressed and 0 when released.
constexpr BYTE kHeld = 0x80;

// An SDL hat, as hundredths of a degree clockwise from up.
DWORD PovOfHat(std::uint8_t hat) {
    // SDL reports a hat as combined direction bits, so only these eight combinations have a
    // direction; centred and any other mix fall to the default.
    switch (hat) {
        case SDL_HAT_UP: return 0;
        case SDL_HAT_RIGHTUP: return 4500;
        case SDL_HAT_RIGHT: return 9000;
        case SDL_HAT_RIGHTDOWN: return 13500;
        case SDL_HAT_DOWN: return 18000;
        case SDL_HAT_LEFTDOWN: return 22500;
        case SDL_HAT_LEFT: return 27000;
        case SDL_HAT_LEFTUP: return 31500;
        default: return kPovCentred;
    }
}

}  // namespace

// Every axis starts at 0..65535, so reads scale sensibly before any SetProperty; padIndex_ is only
// read by Pad devices.
DirectInputDevice8::DirectInputDevice8(std::shared_ptr<PhysicalInput> physical, Kind kind,
                                       std::size_t padIndex)
    : physical_(std::move(physical)), kind_(kind), padIndex_(padIndex) {
    for (DIPROPRANGE& range : ranges_) {
        range.lMin = 0;
        range.lMax = kDefaultRangeMax;
    }
}

HRESULT DirectInputDevice8::SetDataFormat(const DIDATAFORMAT& format) {
    // Only the size is checked: 256 bytes for the keyboard, 20 for the mouse, 80 for pads.
    const DWORD expected = kind_ == Kind::Keyboard ? c_dfDIKeyboard.dwDataSize
                           : kind_ == Kind::Mouse  ? c_dfDIMouse2.dwDataSize
                                                   : c_dfDIJoystick.dwDataSize;
    // On a mismatch dataSize_ keeps its previous value, so a device that never got a matching
    // format stays unusable.
    if (format.dwDataSize != expected) {
        return DIERR_INVALIDPARAM;
    }
    // A nonzero dataSize_ is what Acquire and GetDeviceState require, so the format must be set
    // before either.
    dataSize_ = format.dwDataSize;
    return DI_OK;
}

// The window is ignored; of the flags, only DISCL_FOREGROUND is read later, by InForeground.
HRESULT DirectInputDevice8::SetCooperativeLevel(HWND, DWORD flags) {
    cooperativeLevel_ = flags;
    return DI_OK;
}

// Changes no state; it only accepts the one mode the mouse already has.
HRESULT DirectInputDevice8::SetProperty(DWORD property, const DIPROPDWORD& value) {
    // Mouse axes are only ever relative here, as SDL reports motion.
    if (property == DIPROP_AXISMODE && kind_ == Kind::Mouse && value.dwData == DIPROPAXISMODE_REL) {
        return DI_OK;
    }
    return DIERR_INVALIDPARAM;
}

HRESULT DirectInputDevice8::SetProperty(DWORD property, const DIPROPRANGE& value) {
    // A range must be strictly increasing: equal bounds would leave ScaleAxis a zero span.
    if (property != DIPROP_RANGE || kind_ != Kind::Pad || value.lMin >= value.lMax) {
        return DIERR_INVALIDPARAM;
    }
    // Device-wide sets all eight axes at once, header included.
    if (value.diph.dwHow == DIPH_DEVICE) {
        ranges_.fill(value);
        return DI_OK;
    }
    // The axis index sits in the instance bits that EnumObjects puts in dwType: dwObj 0x202 gives
    // (0x202 >> 8) & 0xFFFF = 2, the Z axis.
    const DWORD axis = DIDFT_GETINSTANCE(value.diph.dwObj);
    if (value.diph.dwHow != DIPH_BYID || axis >= kAxes) {
        return DIERR_INVALIDPARAM;
    }
    ranges_[axis] = value;
    return DI_OK;
}

HRESULT DirectInputDevice8::EnumObjects(
    const std::function<BOOL(const DIDEVICEOBJECTINSTANCEA&)>& callback, DWORD flags) {
    // Keyboard, mouse, and requests without axis bits enumerate nothing and still succeed; pads
    // list only axes, never hats or buttons.
    if (kind_ != Kind::Pad || (flags & DIDFT_AXIS) == 0) {
        return DI_OK;
    }
    PhysicalPad pad;
    if (!physical_->GetPad(padIndex_, &pad)) {
        return DIERR_INPUTLOST;
    }
    // A pad with ten axes lists eight.
    const std::size_t axisCount = std::min<std::size_t>(pad.axisCount, kAxes);
    for (std::size_t axis = 0; axis < axisCount; ++axis) {
        DIDEVICEOBJECTINSTANCEA object;
        // The first eight LONGs of DIJOYSTATE are the axes in order, so axis 6 sits at offset 24,
        // rglSlider[0].
        object.dwOfs = static_cast<DWORD>(axis * sizeof(LONG));
        object.dwType = DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(static_cast<DWORD>(axis));
        // Stopping early is not an error; the result stays DI_OK.
        if (callback(object) == DIENUM_STOP) {
            break;
        }
    }
    return DI_OK;
}

// The struct is zeroed first, so fields a kind does not set read 0; the mouse's three axes are X,
// Y and the wheel.
HRESULT DirectInputDevice8::GetCapabilities(DIDEVCAPS* caps) {
    if (caps == nullptr) {
        return DIERR_INVALIDPARAM;
    }
    *caps = {};
    if (kind_ == Kind::Keyboard) {
        caps->dwDevType = kDevTypeKeyboard;
        caps->dwButtons = PhysicalInput::kKeyCount;
    } else if (kind_ == Kind::Mouse) {
        caps->dwDevType = kDevTypeMouse;
        caps->dwAxes = 3;
        caps->dwButtons = PhysicalInput::kMouseButtons;
    } else {
        PhysicalPad pad;
        // GetPad succeeds for any index in the list, so a removed pad still reports its counts
        // here.
        if (!physical_->GetPad(padIndex_, &pad)) {
            return DIERR_INPUTLOST;
        }
        caps->dwDevType = kDevTypeGamepad;
        caps->dwAxes = std::min<DWORD>(pad.axisCount, kAxes);
        caps->dwPOVs = std::min<DWORD>(pad.hatCount, PhysicalPad::kMaxHats);
        caps->dwButtons = std::min<DWORD>(pad.buttonCount, PhysicalPad::kMaxButtons);
    }
    return DI_OK;
}

HRESULT DirectInputDevice8::GetDeviceInfo(DIDEVICEINSTANCEA* info) {
    if (info == nullptr) {
        return DIERR_INVALIDPARAM;
    }
    *info = {};
    if (kind_ == Kind::Keyboard) {
        info->guidInstance = GUID_SysKeyboard;
        info->dwDevType = kDevTypeKeyboard;
        info->tszProductName = "Keyboard";
    } else if (kind_ == Kind::Mouse) {
        info->guidInstance = GUID_SysMouse;
        info->dwDevType = kDevTypeMouse;
        info->tszProductName = "Mouse";
    } else {
        PhysicalPad pad;
        if (!physical_->GetPad(padIndex_, &pad)) {
            return DIERR_INPUTLOST;
        }
        // Only Data1 of each GUID is filled: the SDL instance id and the combined vendor and
        // product; the other GUID bytes stay zero.
        info->guidInstance.Data1 = static_cast<DWORD>(pad.instanceId);
        info->guidProduct.Data1 = pad.productId;
        info->dwDevType = kDevTypeGamepad;
        info->tszInstanceName = pad.productName;
        info->tszProductName = pad.productName;
    }
    return DI_OK;
}

// A device without DISCL_FOREGROUND counts as foreground whatever the focus.
bool DirectInputDevice8::InForeground() const {
    return (cooperativeLevel_ & DISCL_FOREGROUND) == 0 || physical_->IsFocused();
}

bool DirectInputDevice8::PadConnected() const {
    PhysicalPad pad;
    // Removed pads stay in the list, so the connected flag is what tells them apart.
    return physical_->GetPad(padIndex_, &pad) && pad.connected;
}

HRESULT DirectInputDevice8::Acquire() {
    // Fails without a data format, without focus for a foreground device, or when the pad is gone;
    // acquiring twice is harmless.
    if (dataSize_ == 0 || !InForeground() || (kind_ == Kind::Pad && !PadConnected())) {
        return DIERR_NOTACQUIRED;
    }
    acquired_ = true;
    return DI_OK;
}

HRESULT DirectInputDevice8::Unacquire() {
    acquired_ = false;
    return DI_OK;
}

// Refreshes nothing, since events update the state; it only checks acquisition and the pad, and
// unlike GetDeviceState it leaves acquired_ set.
HRESULT DirectInputDevice8::Poll() {
    if (!acquired_) {
        return DIERR_NOTACQUIRED;
    }
    return kind_ == Kind::Pad && !PadConnected() ? DIERR_INPUTLOST : DI_OK;
}

// Maps -32768..32767 linearly onto lMin..lMax in 64 bits; adding 32767 before dividing lifts
// results by up to one step. For range -1000..1000, value 0: offset 32768, (32768 * 2000 + 32767)
// / 65535 = 1000, giving 0.
LONG DirectInputDevice8::ScaleAxis(std::size_t axis, std::int16_t value) const {
    const DIPROPRANGE& range = ranges_[axis];
    const std::int64_t span = static_cast<std::int64_t>(range.lMax) - range.lMin;
    const std::int64_t offset = static_cast<std::int64_t>(value) + 32768;
    return static_cast<LONG>(range.lMin + (offset * span + 32767) / 65535);
}

HRESULT DirectInputDevice8::GetDeviceState(DWORD size, void* data) {
    // The size must match the set format exactly, which also fixes how many bytes the copies below
    // write.
    if (data == nullptr || size != dataSize_ || dataSize_ == 0) {
        return DIERR_INVALIDPARAM;
    }
    // Losing the foreground loses the device until it is acquired again.
    if (acquired_ && !InForeground()) {
        acquired_ = false;
        return DIERR_INPUTLOST;
    }
    // Being checked after the focus check, the first read after losing focus reports input lost
    // and later reads report not acquired.
    if (!acquired_) {
        return DIERR_NOTACQUIRED;
    }
    if (kind_ == Kind::Keyboard) {
        physical_->GetKeys(static_cast<BYTE*>(data));
        return DI_OK;
    }
    if (kind_ == Kind::Mouse) {
        // Taking the mouse resets the shared motion and wheel totals, so each read returns what
        // moved since the previous read.
        const DIMOUSESTATE2 state = physical_->TakeMouse();
        std::memcpy(data, &state, sizeof state);
        return DI_OK;
    }
    PhysicalPad pad;
    if (!physical_->GetPad(padIndex_, &pad) || !pad.connected) {
        // Acquisition is dropped, so Acquire must succeed again before reads work.
        acquired_ = false;
        return DIERR_INPUTLOST;
    }
    // Member initialisers zero the state, so axes the pad lacks read 0 rather than a scaled value.
    DIJOYSTATE state;
    // This order matches ranges_ indices and the offsets EnumObjects reports.
    LONG* axes[kAxes] = {&state.lX, &state.lY, &state.lZ, &state.lRx, &state.lRy, &state.lRz,
                         &state.rglSlider[0], &state.rglSlider[1]};
    const std::size_t axisCount = std::min<std::size_t>(pad.axisCount, kAxes);
    for (std::size_t axis = 0; axis < axisCount; ++axis) {
        *axes[axis] = ScaleAxis(axis, pad.axes[axis]);
    }
    for (std::size_t hat = 0; hat < PhysicalPad::kMaxHats; ++hat) {
        state.rgdwPOV[hat] = hat < pad.hatCount ? PovOfHat(pad.hats[hat]) : kPovCentred;
    }
    for (std::size_t button = 0; button < PhysicalPad::kMaxButtons; ++button) {
        // Buttons past the pad's count are false in PhysicalPad and so read released.
        state.rgbButtons[button] = pad.buttons[button] ? kHeld : 0;
    }
    std::memcpy(data, &state, sizeof state);
    return DI_OK;
}

}  // namespace Host
