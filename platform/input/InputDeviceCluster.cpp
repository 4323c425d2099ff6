/*
 * A cluster builds its sample by merging its members' samples. Poll clears it, then for each live
 * member takes the axis and button counts of larger magnitude and the larger analog values, and
 * records which member's device supplied them. Members are held weakly, so members that have
 * expired are skipped.
 */
#include "platform/input/InputDeviceCluster.h"

#include <cmath>
#include <cstdlib>

namespace GX4 {
namespace {

// Magnitude as an unsigned value, so that the lowest 32-bit value compares too.
std::uint32_t Magnitude(std::int32_t value) {
    return value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
}

}  // namespace

// Direction and power are not computed for a cluster.
void InputDeviceCluster::Update() { RunUpdateFunction(); }

std::int32_t InputDeviceCluster::GetLastDevice() { return lastDevice_; }

void InputDeviceCluster::WaitButtonUp() {
    // Forwarded to each live member; the cluster's own counts are rebuilt from them at the next
    // Poll.
    for (const auto& weakMember : members_) {
        if (auto member = weakMember.lock()) {
            member->WaitButtonUp();
        }
    }
}

void InputDeviceCluster::Poll() {
    Clear();
    for (const auto& weakMember : members_) {
        auto member = weakMember.lock();
        if (member == nullptr) {
            continue;
        }
        const INPUTDEVICESTATE& m = *member->GetState();
        const auto mergeAxis = [&](std::int32_t& axis, std::int32_t& release, std::int32_t memberAxis,
                                   std::int32_t memberRelease) {
            // Example: cluster x = 0 and member x = -3 gives 3 > 0, so -3 is taken. On a tie the
            // earlier member stays. A release is copied only while no member has set the axis.
            if (Magnitude(axis) < Magnitude(memberAxis)) {
                axis = memberAxis;
                release = 0;
                lastDevice_ = member->GetLastDevice();
            } else if (axis == 0 && memberRelease != 0) {
                release = memberRelease;
            }
        };
        mergeAxis(x, xr, m.x, m.xr);
        mergeAxis(y, yr, m.y, m.yr);
        for (int i = 0; i < kInputButtons; ++i) {
            // A signed comparison, so a member still waiting for release, with a negative count,
            // never wins over 0.
            if (b[i] < m.b[i]) {
                b[i] = m.b[i];
                br[i] = 0;
                lastDevice_ = member->GetLastDevice();
            } else if (b[i] == 0 && m.br[i] != 0) {
                br[i] = m.br[i];
            }
        }
        for (int i = 0; i < kInputAnalogs; ++i) {
            // Analogs are chosen by absolute value and do not change lastDevice_.
            if (std::fabs(m.analog[i]) > std::fabs(analog[i])) {
                analog[i] = m.analog[i];
            }
        }
    }
}

void InputDeviceCluster::AddMember(const std::weak_ptr<IInputDevice>& member) {
    members_.push_back(member);
    // Counts every addition, including members that later expire.
    ++memberCount_;
}

}  // namespace GX4
