#pragma once

#include <memory>
#include <vector>

#include "platform/input/IInputDevice.h"
#include "platform/input/InputDeviceState.h"

namespace GX4 {

// A logical device whose sample merges the samples of its members: the strongest axis or
// button wins, the earlier member on a tie. Used on the game thread only.
class InputDeviceCluster : public IInputDevice, public INPUTDEVICESTATE {
public:
    InputDeviceCluster();
    InputDeviceCluster(const InputDeviceCluster&) = delete;
    InputDeviceCluster& operator=(const InputDeviceCluster&) = delete;

    void SetInput(IInput* input) override;
    void SetInputShared(const std::shared_ptr<IInput>& input) override;
    void Update() override;
    void Clear() override;
    std::int32_t GetLastDevice() override;
    INPUTDEVICESTATE* GetState() override;
    void WaitButtonUp() override;
    void Poll() override;
    void SetUpdateHook(UpdateFunction hook) override;
    void ResetUpdateHook() override;

    // Members are not owned: one that has gone is passed over.
    void AddMember(const std::weak_ptr<IInputDevice>& member);
    std::int32_t GetMemberCount() const { return memberCount_; }

private:
    std::shared_ptr<IInput> input_;
    std::vector<std::weak_ptr<IInputDevice>> members_;
    std::int32_t memberCount_ = 0;
    std::int32_t lastDevice_ = -2;
    UpdateFunction update_;
};

}  // namespace GX4
