#pragma once

#include "core/system/Object.h"
#include "platform/input/InputDeviceCluster.h"

#include <squirrel.h>

#include <memory>
#include <vector>

namespace Orrery {

// Several script devices (InputSingle or InputMulti) merged into one sample. It keeps the
// devices appended to it alive. Game thread only.
class InputMulti : public GX4::InputDeviceCluster, public Object, public std::enable_shared_from_this<InputMulti> {
public:
    explicit InputMulti(HSQUIRRELVM v);

    // Updates the appended devices in append order, then merges (or runs the installed hook).
    void Update() override;
    // Clears every appended device (an appended InputMulti with its own devices), then the own
    // sample.
    void ClearAll();
    // Appends the device unless it is this one or already reaches this one through its own
    // appended devices (the merge would then recurse for ever).
    void Append(const std::shared_ptr<GX4::IInputDevice>& device);

private:
    bool Reaches(const InputMulti* target) const;

    std::vector<std::shared_ptr<GX4::IInputDevice>> appended_;
};

}  // namespace Orrery
