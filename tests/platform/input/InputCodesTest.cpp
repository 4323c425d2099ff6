/*
 * Checks the decoding functions that turn a pad state and an input code into a pressed flag or an
 * axis value, covering the first POV hat, the stick thresholds, both button code ranges and axis
 * scaling. Every case starts from the neutral pad state and changes only the fields under test.
 */
#include "platform/input/InputCodes.h"

#include <gtest/gtest.h>

#include "platform/input/DInput8.h"
#include "tests/support/CaseName.h"

namespace {

using GX4::AxisValueOfCode;
using GX4::IsCodeDown;

// One hat reading, in DirectInput's hundredths of a degree clockwise from up, with the four
// direction flags and two axis values it should decode to.
struct HatCase {
    DWORD hat;
    bool up, right, down, left;
    float horizontal, vertical;
};

class HatCodes : public testing::TestWithParam<HatCase> {};

TEST_P(HatCodes, DecodeTheFirstHat) {
    const HatCase& c = GetParam();
    DIJOYSTATE state = GX4::NeutralPadState();
    state.rgdwPOV[0] = c.hat;
    // Codes 524 to 527 are checked as up, right, down and left, and 262 and 263 as the hat's
    // horizontal and vertical axes, where up reads -1.
    EXPECT_EQ(IsCodeDown(state, 524), c.up);
    EXPECT_EQ(IsCodeDown(state, 525), c.right);
    EXPECT_EQ(IsCodeDown(state, 526), c.down);
    EXPECT_EQ(IsCodeDown(state, 527), c.left);
    EXPECT_EQ(AxisValueOfCode(state, 262), c.horizontal);
    EXPECT_EQ(AxisValueOfCode(state, 263), c.vertical);
}

// Diagonals press two directions: 31500 is up and left with both axes -1, 13500 is right and down
// with both +1. Both 0xFFFF and 0xFFFFFFFF decode as nothing pressed.
INSTANTIATE_TEST_SUITE_P(Hats, HatCodes,
                         testing::Values(HatCase{31500, true, false, false, true, -1, -1},
                                         HatCase{9000, false, true, false, false, 1, 0},
                                         HatCase{0, true, false, false, false, 0, -1},
                                         HatCase{18000, false, false, true, false, 0, 1},
                                         HatCase{27000, false, false, false, true, -1, 0},
                                         HatCase{13500, false, true, true, false, 1, 1},
                                         HatCase{0xFFFF, false, false, false, false, 0, 0},
                                         HatCase{0xFFFFFFFF, false, false, false, false, 0, 0}),
                         [](const testing::TestParamInfo<HatCase>& info) { return ::Testing::CaseName("hat", info.param.hat); });

// A value of exactly 500 or -500 stays released and 501 or -501 presses, so the threshold is
// strict.
TEST(InputCodes, AxisDirectionsNeedMoreThanHalfway) {
    DIJOYSTATE state = GX4::NeutralPadState();
    state.lX = 500;
    state.lY = -500;
    EXPECT_FALSE(IsCodeDown(state, 512));
    EXPECT_FALSE(IsCodeDown(state, 516));
    state.lX = 501;
    state.lY = -501;
    state.lRz = -600;
    state.lRy = 600;
    EXPECT_TRUE(IsCodeDown(state, 512));
    EXPECT_FALSE(IsCodeDown(state, 515));
    EXPECT_TRUE(IsCodeDown(state, 516));
    EXPECT_TRUE(IsCodeDown(state, 523));
    EXPECT_TRUE(IsCodeDown(state, 519));
    EXPECT_FALSE(IsCodeDown(state, 520));
}

TEST(InputCodes, ButtonsInBothRangesAndAxisValues) {
    DIJOYSTATE state = GX4::NeutralPadState();
    state.rgbButtons[3] = 0x80;
    state.lX = -1000;
    state.lRz = 250;
    EXPECT_TRUE(IsCodeDown(state, 3));
    EXPECT_TRUE(IsCodeDown(state, 771));
    EXPECT_FALSE(IsCodeDown(state, 4));
    EXPECT_FALSE(IsCodeDown(state, -1));
    EXPECT_FALSE(IsCodeDown(state, 528));
    EXPECT_FALSE(IsCodeDown(state, 256));
    EXPECT_FLOAT_EQ(AxisValueOfCode(state, 256), -1.0f);
    EXPECT_FLOAT_EQ(AxisValueOfCode(state, 261), 0.25f);
    EXPECT_EQ(AxisValueOfCode(state, 3), 0.0f);
    EXPECT_EQ(AxisValueOfCode(state, 512), 0.0f);
}

}  // namespace
