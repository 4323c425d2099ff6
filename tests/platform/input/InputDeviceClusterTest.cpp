/*
 * Checks how an InputDeviceCluster merges its members' samples on Update. Members carry an empty
 * update hook, so their fields keep whatever the test writes and only the merge runs. Axes take
 * the larger magnitude with the earlier member winning ties, buttons compare as signed values so
 * held-back negatives lose to 0, release counts pass through, and analog values take the larger
 * magnitude. The last device names the member whose value won, or -2 when none did.
 */
#include "platform/input/InputDeviceCluster.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/input/InputDevice.h"
#include "tests/platform/input/FakeInput.h"
#include "tests/support/CaseName.h"

namespace {

constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();

// A member whose sample the test writes directly.
std::shared_ptr<GX4::InputDevice> MakeMember(const std::shared_ptr<TestInput::FakeInput>& input, std::int32_t pad) {
    auto member = std::make_shared<GX4::InputDevice>();
    member->SetInputShared(input);
    GX4::INPUTDEVICEASSIGN assign;
    assign.device = pad;
    member->SetDeviceAssign(assign);
    // The empty hook replaces polling, so Update leaves the hand-written sample in place.
    member->SetUpdateHook([](GX4::INPUTDEVICESTATE*) {});
    return member;
}

class ClusterTest : public testing::Test {
protected:
    void SetUp() override {
        first_ = MakeMember(input_, 0);
        second_ = MakeMember(input_, 1);
        cluster_.SetInputShared(input_);
        cluster_.AddMember(first_);
        cluster_.AddMember(second_);
    }

    // Two pads, one for each member's device index.
    std::shared_ptr<TestInput::FakeInput> input_ = std::make_shared<TestInput::FakeInput>(2);
    std::shared_ptr<GX4::InputDevice> first_;
    std::shared_ptr<GX4::InputDevice> second_;
    GX4::InputDeviceCluster cluster_;
};

TEST_F(ClusterTest, StartsWithNoLastDevice) {
    EXPECT_EQ(cluster_.GetLastDevice(), -2);
    EXPECT_EQ(cluster_.GetMemberCount(), 2);
    cluster_.Update();
    EXPECT_EQ(cluster_.GetLastDevice(), -2);
}

struct AxisMerge {
    std::int32_t first;
    std::int32_t second;
    std::int32_t merged;
    std::int32_t lastDevice;
};

class ClusterAxisMerge : public ClusterTest, public testing::WithParamInterface<AxisMerge> {};

TEST_P(ClusterAxisMerge, StrongerAxisWinsEarlierOnATie) {
    first_->x = GetParam().first;
    second_->x = GetParam().second;
    first_->y = GetParam().first;
    second_->y = GetParam().second;
    cluster_.Update();
    EXPECT_EQ(cluster_.x, GetParam().merged);
    EXPECT_EQ(cluster_.y, GetParam().merged);
    EXPECT_EQ(cluster_.GetLastDevice(), GetParam().lastDevice);
}

// -2 against 3 gives 3 from member 1; -3 against 3 ties in magnitude and keeps member 0's -3; with
// both at 0 no member wins and the last device stays -2.
INSTANTIATE_TEST_SUITE_P(Axes, ClusterAxisMerge,
                         testing::Values(AxisMerge{-2, 3, 3, 1}, AxisMerge{-3, 3, -3, 0}, AxisMerge{0, -1, -1, 1},
                                         AxisMerge{5, 0, 5, 0}, AxisMerge{0, 0, 0, -2}),
                         [](const testing::TestParamInfo<AxisMerge>& info) {
                             return ::Testing::CaseName("axes", info.param.first, info.param.second);
                         });

TEST_F(ClusterTest, ButtonsCompareSignedAndReleasesPassThrough) {
    // kLowest + 5 is a button held back by WaitButtonUp; against the second member's 0 the signed
    // comparison picks 0.
    first_->b[0] = kLowest + 5;  // waiting for release
    second_->b[0] = 0;
    first_->b[1] = 0;
    first_->br[1] = 4;
    second_->b[2] = 2;
    first_->b[2] = 2;
    cluster_.Update();
    EXPECT_EQ(cluster_.b[0], 0);
    EXPECT_EQ(cluster_.b[1], 0);
    EXPECT_EQ(cluster_.br[1], 4);
    EXPECT_EQ(cluster_.b[2], 2);
    // Member 0 wins the tie on b[2], so it is reported as the last device.
    EXPECT_EQ(cluster_.GetLastDevice(), 0);

    first_->x = 0;
    first_->xr = 6;
    cluster_.Update();
    EXPECT_EQ(cluster_.xr, 6);
}

TEST_F(ClusterTest, AnalogValuesTakeTheLargestMagnitude) {
    // -0.7 beats 0.5 by magnitude though it is the smaller signed value; power and direction are
    // not taken from members, so the first member's 1.0 leaves the cluster's power at 0.
    first_->analog[0] = 0.5f;
    second_->analog[0] = -0.7f;
    first_->analog[3] = 0.2f;
    first_->power = 1.0f;
    cluster_.Update();
    EXPECT_EQ(cluster_.analog[0], -0.7f);
    EXPECT_EQ(cluster_.analog[3], 0.2f);
    EXPECT_EQ(cluster_.power, 0.0f);
    EXPECT_EQ(cluster_.direction, 0.0f);
}

TEST_F(ClusterTest, WaitButtonUpReachesTheMembersOnly) {
    first_->b[0] = 3;
    cluster_.Update();
    // WaitButtonUp sets each member's buttons to kLowest but leaves the cluster's last merge of 3
    // until the next Update.
    cluster_.WaitButtonUp();
    EXPECT_EQ(first_->b[0], kLowest);
    EXPECT_EQ(second_->b[0], kLowest);
    EXPECT_EQ(cluster_.b[0], 3);
    cluster_.Update();
    // Both members now hold kLowest, and the merge reports 0 rather than a negative value.
    EXPECT_EQ(cluster_.b[0], 0);
}

TEST_F(ClusterTest, MemberThatWentAwayIsPassedOver) {
    second_->x = 4;
    // Resetting the test's pointer drops the member; the expected x of 0 shows the cluster does
    // not keep members alive.
    second_.reset();
    cluster_.Update();
    EXPECT_EQ(cluster_.x, 0);
}

}  // namespace
