#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/input/IInput.h"
#include "platform/input/InputDeviceState.h"

namespace GX4 {

// A logical input device: renews one sample per tick from a physical device or from other
// logical devices.
class IInputDevice {
public:
    using UpdateFunction = std::function<void(INPUTDEVICESTATE*)>;

    virtual ~IInputDevice() = default;
    virtual void SetInput(IInput* input) = 0;
    virtual void SetInputShared(const std::shared_ptr<IInput>& input) = 0;
    virtual void Update() = 0;
    virtual void Clear() = 0;
    virtual std::int32_t GetLastDevice() = 0;
    virtual INPUTDEVICESTATE* GetState() = 0;
    virtual void WaitButtonUp() = 0;
    virtual void Poll() = 0;
    virtual void SetUpdateHook(UpdateFunction hook) = 0;
    virtual void ResetUpdateHook() = 0;
};

}  // namespace GX4
