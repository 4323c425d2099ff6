#pragma once

#include <array>
#include <functional>
#include <memory>

#include "host/input/DirectInputTypes.h"

namespace Host {

class PhysicalInput;

// One DirectInput device: the system keyboard, the system mouse or an enumerated pad. Reads
// what the SDL events left in the shared physical state. Releasing is destroying.
class DirectInputDevice8 {
public:
    enum class Kind { Keyboard, Mouse, Pad };

    DirectInputDevice8(std::shared_ptr<PhysicalInput> physical, Kind kind, std::size_t padIndex);

    HRESULT SetDataFormat(const DIDATAFORMAT& format);
    HRESULT SetCooperativeLevel(HWND window, DWORD flags);
    HRESULT SetProperty(DWORD property, const DIPROPDWORD& value);
    HRESULT SetProperty(DWORD property, const DIPROPRANGE& value);
    HRESULT EnumObjects(const std::function<BOOL(const DIDEVICEOBJECTINSTANCEA&)>& callback, DWORD flags);
    HRESULT GetCapabilities(DIDEVCAPS* caps);
    HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* info);
    HRESULT Acquire();
    HRESULT Unacquire();
    HRESULT Poll();
    HRESULT GetDeviceState(DWORD size, void* data);

private:
    static constexpr std::size_t kAxes = 8;  // X, Y, Z, Rx, Ry, Rz, two sliders

    bool InForeground() const;
    bool PadConnected() const;
    LONG ScaleAxis(std::size_t axis, std::int16_t value) const;

    std::shared_ptr<PhysicalInput> physical_;
    Kind kind_;
    std::size_t padIndex_;
    DWORD dataSize_ = 0;
    DWORD cooperativeLevel_ = 0;
    bool acquired_ = false;
    std::array<DIPROPRANGE, kAxes> ranges_;
};

}  // namespace Host
