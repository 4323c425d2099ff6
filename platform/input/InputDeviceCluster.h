#pragma once

#include <memory>
#include <vector>

#include "platform/input/InputDeviceBase.h"

namespace GX4 {

// A logical device whose sample merges the samples of its members: the strongest axis or
// button wins, the earlier member on a tie. Used on the game thread only.
class InputDeviceCluster : public InputDeviceBase {
public:
    void Update() override;
    std::int32_t GetLastDevice() override;
    void WaitButtonUp() override;
    void Poll() override;

    // Members are not owned: one that has gone is passed over.
    void AddMember(const std::weak_ptr<IInputDevice>& member);
    std::int32_t GetMemberCount() const { return memberCount_; }

private:
    std::vector<std::weak_ptr<IInputDevice>> members_;
    std::int32_t memberCount_ = 0;
    std::int32_t lastDevice_ = -2;
};

}  // namespace GX4
