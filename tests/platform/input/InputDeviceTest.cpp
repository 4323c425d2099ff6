/*
 * Checks InputDevice, which reads keyboard or pad state through an IInput and turns it each tick
 * into counted axes, counted buttons, release counts and analog values. CountAxis holds the
 * counting rule; Update applies it to the keys or codes in the assignment, then derives power and
 * direction from the analog values. WaitButtonUp and the update hook change what Update writes,
 * and SetDeviceAssign drops a pad the input does not have.
 */
#include "platform/input/InputDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/input/InputCounter.h"
#include "tests/platform/input/FakeInput.h"

namespace {

using TestInput::FakeInput;

constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
using TestInput::KeyboardAssign;
using TestInput::kLeftKey;
using TestInput::kRightKey;
using TestInput::kZKey;

struct AxisStep {
    bool negative;
    bool positive;
    std::int32_t axis;
    std::int32_t release;
};

struct AxisSequence {
    const char* name;
    std::vector<AxisStep> steps;
};

class CounterRule : public testing::TestWithParam<AxisSequence> {};

TEST_P(CounterRule, CountsHeldTicksAndReleases) {
    std::int32_t axis = 0;
    std::int32_t release = 0;
    int tick = 0;
    for (const AxisStep& step : GetParam().steps) {
        GX4::CountAxis(axis, release, step.negative, step.positive);
        EXPECT_EQ(axis, step.axis) << "tick " << tick;
        EXPECT_EQ(release, step.release) << "tick " << tick;
        ++tick;
    }
}

// Holding right counts 1, 2, 3 and letting go reports 3 as the release for one tick only;
// switching from left to right restarts at 1 with no release; with both held the negative side
// wins, so its release is -1.
INSTANTIATE_TEST_SUITE_P(
    Sequences, CounterRule,
    testing::Values(
        AxisSequence{"RightThreeTicksThenLetGo",
                     {{false, true, 1, 0}, {false, true, 2, 0}, {false, true, 3, 0}, {false, false, 0, 3},
                      {false, false, 0, 0}}},
        AxisSequence{"LeftToRightWithoutRelease",
                     {{true, false, -1, 0}, {true, false, -2, 0}, {true, false, -3, 0}, {true, false, -4, 0},
                      {false, true, 1, 0}}},
        AxisSequence{"NegativeWinsWhenBothHeld", {{false, true, 1, 0}, {true, true, -1, 0}, {false, false, 0, -1}}}),
    [](const testing::TestParamInfo<AxisSequence>& info) { return std::string(info.param.name); });

// Up and down use hat codes 524 and 526, right and left use stick codes 512 and 515, and button i
// uses code i.
GX4::INPUTDEVICEASSIGN PadAssign(std::int32_t device) {
    GX4::INPUTDEVICEASSIGN assign;
    assign.device = device;
    assign.up = 524;
    assign.down = 526;
    assign.left = 515;
    assign.right = 512;
    assign.analogX = 256;
    assign.analogY = 257;
    assign.rotateX = 259;
    assign.rotateY = 260;
    for (int i = 0; i < GX4::kInputButtons; ++i) {
        assign.b[i] = i;
    }
    return assign;
}

class InputDeviceTest : public testing::Test {
protected:
    std::shared_ptr<FakeInput> input_ = std::make_shared<FakeInput>(2);
    GX4::InputDevice device_;
};

TEST_F(InputDeviceTest, KeyboardHoldAndRelease) {
    device_.SetInput(input_.get());
    device_.SetDeviceAssign(KeyboardAssign());
    input_->keys[kRightKey] = true;
    for (int tick = 1; tick <= 3; ++tick) {
        device_.Update();
        // x counts held ticks, while analog[0] is the full 1.0 for a held key.
        EXPECT_EQ(device_.x, tick);
        EXPECT_EQ(device_.analog[0], 1.0f);
    }
    input_->keys[kRightKey] = false;
    device_.Update();
    EXPECT_EQ(device_.x, 0);
    EXPECT_EQ(device_.xr, 3);
    EXPECT_EQ(device_.analog[0], 0.0f);
    device_.Update();
    EXPECT_EQ(device_.xr, 0);
    // The keyboard reports last device -1, as against -2 for no device.
    EXPECT_EQ(device_.GetLastDevice(), -1);
}

TEST_F(InputDeviceTest, KeyboardAssignmentWithoutLeftLeavesXAlone) {
    auto assign = KeyboardAssign();
    // With left unmapped as -1 the x axis is not written at all, so the 7 set by hand survives
    // while right is held.
    assign.left = -1;
    device_.SetInputShared(input_);
    device_.SetDeviceAssign(assign);
    device_.x = 7;
    input_->keys[kRightKey] = true;
    input_->keys[kZKey] = true;
    device_.Update();
    EXPECT_EQ(device_.x, 7);
    EXPECT_EQ(device_.b[0], 1);
}

TEST_F(InputDeviceTest, KeyCodesUseOnlyTheirLowByte) {
    auto assign = KeyboardAssign();
    // 0x100 | 0x2C still reads key 0x2C, so bits above the low byte are ignored for keys.
    assign.b[1] = 0x100 | kZKey;
    device_.SetInputShared(input_);
    device_.SetDeviceAssign(assign);
    input_->keys[kZKey] = true;
    device_.Update();
    EXPECT_EQ(device_.b[1], 1);
}

TEST_F(InputDeviceTest, MissingPadIsNotKept) {
    device_.SetInputShared(input_);
    // Pad 5 does not exist among two pads, so the assignment comes back with zeroed codes and the
    // next Update clears the sample.
    device_.SetDeviceAssign(PadAssign(5));
    EXPECT_EQ(device_.GetLastDevice(), -2);
    const GX4::INPUTDEVICEASSIGN& stored = device_.GetDeviceAssign();
    EXPECT_EQ(stored.left, 0);
    EXPECT_EQ(stored.b[11], 0);
    device_.x = 4;
    device_.Update();
    EXPECT_EQ(device_.x, 0);
    EXPECT_EQ(device_.xr, 0);
}

TEST_F(InputDeviceTest, UnassignedDeviceReadsZero) {
    device_.SetInputShared(input_);
    device_.b[3] = 9;
    device_.Update();
    EXPECT_EQ(device_.b[3], 0);
}

TEST_F(InputDeviceTest, PadButtonsAxesAndStick) {
    device_.SetInputShared(input_);
    device_.SetDeviceAssign(PadAssign(1));
    DIJOYSTATE& pad = input_->pads[1];
    // 600 passes the 500 threshold to count right; 0.6 and 0.8 give a stick of length 1.0 at
    // atan2(0.8, 0.6), and y comes from the hat at 0, up, so it is -1.
    pad.lX = 600;
    pad.lY = 800;
    pad.lRx = -300;
    pad.rgbButtons[2] = 0x80;
    pad.rgdwPOV[0] = 0;
    device_.Update();
    EXPECT_EQ(device_.GetLastDevice(), 1);
    EXPECT_EQ(device_.x, 1);  // 600 pushes right
    EXPECT_EQ(device_.y, -1);  // hat up
    EXPECT_EQ(device_.b[2], 1);
    EXPECT_EQ(device_.b[0], 0);
    EXPECT_FLOAT_EQ(device_.analog[0], 0.6f);
    EXPECT_FLOAT_EQ(device_.analog[1], 0.8f);
    EXPECT_FLOAT_EQ(device_.analog[3], -0.3f);
    EXPECT_FLOAT_EQ(device_.power, 1.0f);
    EXPECT_FLOAT_EQ(device_.direction, std::atan2(0.8f, 0.6f));

    // At (1.0, 1.0) the length is about 1.414, yet power stays 1.0.
    pad.lX = 1000;
    pad.lY = 1000;
    device_.Update();
    EXPECT_EQ(device_.power, 1.0f);
}

TEST_F(InputDeviceTest, WaitButtonUpHoldsButtonsBackUntilLetGo) {
    device_.SetInputShared(input_);
    device_.SetDeviceAssign(KeyboardAssign());
    input_->keys[kZKey] = true;
    device_.Update();
    device_.Update();
    // WaitButtonUp moves every button to kLowest, unassigned b[1] included, and puts the count so
    // far, 2, into br[0].
    device_.WaitButtonUp();
    EXPECT_EQ(device_.b[0], kLowest);
    EXPECT_EQ(device_.br[0], 2);
    EXPECT_EQ(device_.b[1], kLowest);

    device_.Update();
    // A held-back button keeps counting up from kLowest, so it stays negative and does not read as
    // pressed while held.
    EXPECT_EQ(device_.b[0], kLowest + 1);  // still held: counts on, still not pressed
    input_->keys[kZKey] = false;
    device_.Update();
    EXPECT_EQ(device_.b[0], 0);
    // The release reports the held-back count, kLowest + 1, instead of a positive count.
    EXPECT_EQ(device_.br[0], kLowest + 1);
    // An unassigned button stays held back until the sample is cleared.
    EXPECT_EQ(device_.b[1], kLowest);
    device_.Clear();
    EXPECT_EQ(device_.b[1], 0);
}

TEST_F(InputDeviceTest, UpdateHookReplacesPollingUntilReset) {
    device_.SetInputShared(input_);
    device_.SetDeviceAssign(KeyboardAssign());
    input_->keys[kZKey] = true;
    int hookCalls = 0;
    // The hook fills the sample in place of polling; power is still computed afterwards from the
    // analog values it writes.
    device_.SetUpdateHook([&hookCalls](GX4::INPUTDEVICESTATE* sample) {
        ++hookCalls;
        sample->analog[0] = 1.0f;
    });
    device_.Update();
    EXPECT_EQ(hookCalls, 1);
    // Z is down but b[0] stays 0, because no keys are read while the hook is set.
    EXPECT_EQ(device_.b[0], 0);
    EXPECT_EQ(device_.power, 1.0f);
    device_.ResetUpdateHook();
    device_.Update();
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(device_.b[0], 1);
}

}  // namespace
