/*
 * Tests the SDL-backed input object. Keys, mouse motion and wheel, and joysticks arrive as SDL
 * events that Update polls, and the object reports them in DirectInput-style state structures.
 * Game controllers become 16-button pads, while other joysticks keep their own button counts. Both
 * kinds scale axes to about ±1000 and report the direction pad or hat as an angle. Each test
 * pushes events, calls Update and reads the state back, and the fixture flushes leftover events
 * after each test.
 */
#include "platform/input/Input.h"

#include <gtest/gtest.h>

#include "tests/host/input/SyntheticInput.h"

namespace {

using namespace TestInput;

class InputObjectTest : public testing::Test {
protected:
    // Stops here if the SDL setup in sdl_ failed, reporting SDL's error.
    void SetUp() override { ASSERT_TRUE(sdl_.ok) << SDL_GetError(); }
    void TearDown() override { SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); }

    // Creates the object and initializes it with null for both arguments. The tests attach their
    // virtual pads before calling this.
    std::shared_ptr<GX4::Input> MakeInput() {
        auto input = GX4::CreateInput();
        EXPECT_TRUE(input->Initialize(nullptr, nullptr));
        return input;
    }

    // SDL_PushEvent returns a negative value on failure. A pushed event waits in SDL's queue until
    // Update polls it.
    static void Push(SDL_Event event) { ASSERT_GE(SDL_PushEvent(&event), 0) << SDL_GetError(); }

    SdlJoysticks sdl_;
};

TEST_F(InputObjectTest, WithoutPadsOnlyTheKeyboardHasAName) {
    auto input = MakeInput();
    EXPECT_EQ(input->GetDeviceCount(), 0);
    EXPECT_EQ(input->GetDeviceState(0), nullptr);
    EXPECT_EQ(input->GetButtonCount(0), 0u);
    // Index -1 names the keyboard. A pad index with no pad gives an empty name, a null state and
    // zero buttons.
    EXPECT_EQ(input->GetDeviceName(-1), "keyboard");
    EXPECT_EQ(input->GetDeviceName(0), "");
    EXPECT_EQ(input->SharedFromThis(), std::static_pointer_cast<GX4::IInput>(input));
}

TEST_F(InputObjectTest, KeysArePolledFromEventsAndTakenModulo256) {
    auto input = MakeInput();
    Push(KeyEvent(SDL_SCANCODE_A, true));
    Push(KeyEvent(SDL_SCANCODE_UP, true));
    // The events are still queued, so the key reads up until Update polls them.
    EXPECT_FALSE(input->IsKeyDown(30));  // not polled yet
    input->Update();
    EXPECT_TRUE(input->IsKeyDown(30));
    EXPECT_FALSE(input->IsKeyDown(57));
    const int upWithHighBits = 0x1C8;
    // The cast keeps only the low byte, 0xC8, which the test expects to read as the held up key.
    EXPECT_TRUE(input->IsKeyDown(static_cast<BYTE>(upWithHighBits)));
    Push(KeyEvent(SDL_SCANCODE_A, false));
    input->Update();
    EXPECT_FALSE(input->IsKeyDown(30));
}

TEST_F(InputObjectTest, MouseStateIsTheMotionOfTheLastPoll) {
    auto input = MakeInput();
    Push(MouseMotionEvent(5, 6));
    Push(MouseWheelEvent(-1));
    input->Update();
    const DIMOUSESTATE2* mouse = input->GetCursorPosition(nullptr);
    EXPECT_EQ(mouse->lX, 5);
    EXPECT_EQ(mouse->lY, 6);
    // A wheel step of -1 is reported as -120 in lZ.
    EXPECT_EQ(mouse->lZ, -120);
    input->Update();
    // Motion is per poll, so an Update with no new events reads 0.
    EXPECT_EQ(input->GetCursorPosition(nullptr)->lX, 0);
}

TEST_F(InputObjectTest, GameControllerIsReadAsXInputPad) {
    ASSERT_GE(AttachVirtualPad(true, 0x045E, 0x028E, 6, 15, 0), 0);
    auto input = MakeInput();
    ASSERT_EQ(input->GetDeviceCount(), 1);
    EXPECT_EQ(input->GetButtonCount(0), 16u);
    EXPECT_EQ(input->GetDeviceName(0), "Virtual Pad");
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(0);

    struct ThumbCase {
        std::int16_t sdlValue;
        LONG x;
        LONG y;  // the same value on SDL's y axis (down positive)
    };
    // Left x and right x scale -32768..32767 to -1000..999, so 16384 gives 500. Left y gives -999
    // at -32768 and 999 at 32767.
    for (const ThumbCase& c : {ThumbCase{-32768, -1000, -999}, ThumbCase{32767, 999, 999}, ThumbCase{0, 0, 0},
                               ThumbCase{16384, 500, 500}}) {
        Push(ControllerAxisEvent(id, SDL_CONTROLLER_AXIS_LEFTX, c.sdlValue));
        Push(ControllerAxisEvent(id, SDL_CONTROLLER_AXIS_LEFTY, c.sdlValue));
        Push(ControllerAxisEvent(id, SDL_CONTROLLER_AXIS_RIGHTX, c.sdlValue));
        input->Update();
        const DIJOYSTATE* state = input->GetDeviceState(0);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->lX, c.x) << c.sdlValue;
        EXPECT_EQ(state->lY, c.y) << c.sdlValue;
        EXPECT_EQ(state->lRx, c.x) << c.sdlValue;
    }

    Push(ControllerAxisEvent(id, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767));
    Push(ControllerButtonEvent(id, SDL_CONTROLLER_BUTTON_DPAD_UP, true));
    Push(ControllerButtonEvent(id, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true));
    Push(ControllerButtonEvent(id, SDL_CONTROLLER_BUTTON_B, true));
    Push(ControllerButtonEvent(id, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true));
    input->Update();
    const DIJOYSTATE* state = input->GetDeviceState(0);
    // The right trigger at full reads 1000 on lRz, while lZ stays 0.
    EXPECT_EQ(state->lRz, 1000);
    EXPECT_EQ(state->lZ, 0);
    // Up and left together give 31500, the same value the direction pad table below gives for
    // them.
    EXPECT_EQ(state->rgdwPOV[0], 31500u);
    EXPECT_TRUE(input->IsButtonDown(state, 524));
    EXPECT_TRUE(input->IsButtonDown(state, 527));
    EXPECT_FALSE(input->IsButtonDown(state, 525));
    EXPECT_FALSE(input->IsButtonDown(state, 526));
    EXPECT_EQ(input->GetAxisValue(state, 262), -1.0f);
    EXPECT_EQ(input->GetAxisValue(state, 263), -1.0f);
    // In rgbButtons, B lands at 1 and the right shoulder at 9, while A, not pressed, stays 0.
    EXPECT_EQ(state->rgbButtons[0], 0);
    EXPECT_EQ(state->rgbButtons[1], 1);
    EXPECT_EQ(state->rgbButtons[9], 1);
}

TEST_F(InputObjectTest, TwoControllersBecomeTwoXInputPadsInOrder) {
    // The joystick that is not a controller comes first and keeps its 4 buttons; the two
    // controllers follow as devices 1 and 2.
    ASSERT_GE(AttachVirtualPad(false, 0x1234, 0x5678, 2, 4, 0), 0);
    ASSERT_GE(AttachVirtualPad(true, 0x045E, 0x028E, 6, 15, 0), 0);
    ASSERT_GE(AttachVirtualPad(true, 0x045E, 0x028E, 6, 15, 0), 0);
    auto input = MakeInput();
    ASSERT_EQ(input->GetDeviceCount(), 3);
    EXPECT_EQ(input->GetButtonCount(0), 4u);
    EXPECT_EQ(input->GetButtonCount(1), 16u);
    EXPECT_EQ(input->GetButtonCount(2), 16u);
    Push(ControllerButtonEvent(SDL_JoystickGetDeviceInstanceID(2), SDL_CONTROLLER_BUTTON_Y, true));
    input->Update();
    EXPECT_FALSE(input->IsButtonDown(input->GetDeviceState(1), 3));
    // Y on the third device sets button 3 on device 2 only, so each event goes to the device it
    // came from.
    EXPECT_TRUE(input->IsButtonDown(input->GetDeviceState(2), 3));
}

TEST_F(InputObjectTest, DirectionPadTable) {
    ASSERT_GE(AttachVirtualPad(true, 0x045E, 0x028E, 6, 15, 0), 0);
    auto input = MakeInput();
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(0);
    const SDL_GameControllerButton dpad[4] = {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                                              SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT};
    // Indexed by the held bits, with up 1, down 2, left 4 and right 8. No bits gives 0xFFFF, bits
    // 5 (up and left) give 31500, and bits 10 (down and right) give 13500. Any set that holds both
    // of an opposite pair gives 0.
    const DWORD expected[16] = {0xFFFF, 0, 18000, 0, 27000, 31500, 22500, 0, 9000, 4500, 13500, 0, 0, 0, 0, 0};
    for (int bits = 0; bits < 16; ++bits) {
        for (int i = 0; i < 4; ++i) {
            // All four buttons are set on each pass, so no direction carries over from the
            // previous pass.
            Push(ControllerButtonEvent(id, dpad[i], (bits >> i & 1) != 0));
        }
        input->Update();
        EXPECT_EQ(input->GetDeviceState(0)->rgdwPOV[0], expected[bits]) << "bits " << bits;
    }
}

TEST_F(InputObjectTest, OtherJoysticksAreDirectInputPadsScaledToPlusMinus1000) {
    // This pad has 20 buttons. Axis 0 at -32768 gives -1000 on lX, and axis 2 at 32767 gives 1000
    // on lZ.
    ASSERT_GE(AttachVirtualPad(false, 0x1234, 0x5678, 3, 20, 1), 0);
    auto input = MakeInput();
    ASSERT_EQ(input->GetDeviceCount(), 1);
    EXPECT_EQ(input->GetButtonCount(0), 20u);
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(0);
    Push(JoyAxisEvent(id, 0, -32768));
    Push(JoyAxisEvent(id, 2, 32767));
    Push(JoyHatEvent(id, 0, SDL_HAT_RIGHTDOWN));
    Push(JoyButtonEvent(id, 19, true));
    input->Update();
    const DIJOYSTATE* state = input->GetDeviceState(0);
    EXPECT_EQ(state->lX, -1000);
    EXPECT_EQ(state->lZ, 1000);
    EXPECT_EQ(state->rgdwPOV[0], 13500u);
    // A button held on such a pad reads 0x80 in rgbButtons, and both 19 and 787 report it down.
    EXPECT_EQ(state->rgbButtons[19], 0x80);
    EXPECT_TRUE(input->IsButtonDown(state, 19));
    EXPECT_TRUE(input->IsButtonDown(state, 787));
}

TEST_F(InputObjectTest, DetachedPadKeepsItsIndexAndReadsNeutral) {
    ASSERT_GE(AttachVirtualPad(false, 0x1234, 0x5678, 2, 4, 1), 0);
    ASSERT_GE(AttachVirtualPad(true, 0x045E, 0x028E, 6, 15, 0), 0);
    auto input = MakeInput();
    ASSERT_EQ(input->GetDeviceCount(), 2);
    const SDL_JoystickID stick = SDL_JoystickGetDeviceInstanceID(0);
    const SDL_JoystickID pad = SDL_JoystickGetDeviceInstanceID(1);
    Push(JoyButtonEvent(stick, 0, true));
    Push(ControllerButtonEvent(pad, SDL_CONTROLLER_BUTTON_A, true));
    input->Update();
    EXPECT_TRUE(input->IsButtonDown(input->GetDeviceState(0), 0));
    EXPECT_TRUE(input->IsButtonDown(input->GetDeviceState(1), 0));

    // Removing both devices keeps the count at 2 and each index in place. Their states then read
    // no button down and a centered direction, 0xFFFF in the low 16 bits.
    Push(DeviceRemovedEvent(stick));
    Push(DeviceRemovedEvent(pad));
    input->Update();
    ASSERT_EQ(input->GetDeviceCount(), 2);
    for (BYTE index : {BYTE{0}, BYTE{1}}) {
        const DIJOYSTATE* state = input->GetDeviceState(index);
        EXPECT_FALSE(input->IsButtonDown(state, 0));
        EXPECT_EQ(state->rgdwPOV[0] & 0xFFFF, 0xFFFFu);
    }
}

TEST_F(InputObjectTest, FinalizeDropsTheHolder) {
    auto input = MakeInput();
    // After Finalize, Update still runs, no device remains, no key reads down, and the cursor
    // state stays readable.
    input->Finalize();
    input->Update();
    EXPECT_EQ(input->GetDeviceCount(), 0);
    EXPECT_FALSE(input->IsKeyDown(30));
    EXPECT_NE(input->GetCursorPosition(nullptr), nullptr);
}

}  // namespace
