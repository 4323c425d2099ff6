#pragma once

#include "core/system/Object.h"
#include "platform/input/InputDevice.h"
#include "platform/input/InputDeviceCluster.h"

#include <squirrel.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Orrery {

// Every pad and the keyboard merged into one sample, plus the mouse: cursor, wheel, buttons 0
// to 2 and rotation from mouse movement. It owns one device per pad (default pad mapping) and
// one keyboard device, made when it is constructed. Game thread only.
class InputGlobal : public GX4::InputDeviceCluster, public Object, public std::enable_shared_from_this<InputGlobal> {
public:
    static constexpr int kSValueCount = 10;
    // The cursor is kept this far inside the client area while the mouse is enabled.
    static constexpr LONG kConfinementInset = 16;

    explicit InputGlobal(HSQUIRRELVM v);
    ~InputGlobal() override;

    void Update() override;
    void ClearAll();
    // The keyboard device takes a keyboard mapping; a pad mapping goes to every pad device,
    // each with its own pad number; other devices change nothing.
    void SetDeviceAssign(const GX4::INPUTDEVICEASSIGN& mapping);
    void EnableMouse(bool enabled);

    const std::vector<std::shared_ptr<GX4::InputDevice>>& OwnedDevices() const { return ownedDevices_; }

    std::int32_t lastDevice = -2;
    std::int32_t cursorX = 0;
    std::int32_t cursorY = 0;
    std::int32_t wheel = 0;
    float mouseRotationRatio = 0.1f;
    float rotationRatio = 1.0f;
    float rotationPowerLimit = 5.0f;  // kept for scripts; nothing reads it
    bool mouseEnabled = false;
    // s1 to s9, then s0.
    std::array<std::int32_t, kSValueCount> sValues{};

private:
    // Reads the cursor and confines it; false when the cursor has left the window (the sample is
    // then cleared and this tick updates nothing). mouse is set to the state of this poll.
    bool ReadMouse(const DIMOUSESTATE2*& mouse);
    void ApplyDeadZone();
    void ApplyRotation(const DIMOUSESTATE2* mouse);
    void ApplyMouseButtons(const DIMOUSESTATE2& mouse);

    // Held by shared pointers because the cluster and a recorder reach them weakly.
    std::vector<std::shared_ptr<GX4::InputDevice>> ownedDevices_;
    std::int32_t ownedDeviceCount_ = 0;
};

}  // namespace Orrery
