/*
 * Tests the DirectInput and XInput layer by feeding it synthetic SDL events and virtual SDL pads,
 * then reading state back through the DirectInput-style calls. Each test makes its own
 * DirectInput8 object with MakeDirectInput and builds devices with MakeDevice. Events reach the
 * layer only through HandleEvent, and the values read afterwards show how it translates key codes,
 * relative mouse motion, wheel notches, axis ranges, hat angles and button bits. The pad fixture
 * attaches one game controller and then one arcade stick before enumerating, so instances_ holds
 * the controller at index 0 and the stick at index 1.
 */
#include "host/input/DirectInput8.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/host/input/SyntheticInput.h"

namespace {

using namespace TestInput;

std::unique_ptr<Host::DirectInput8> MakeDirectInput() {
    std::unique_ptr<Host::DirectInput8> directInput;
    // The instance handle is null and the version is the header's own DIRECTINPUT_VERSION; EXPECT
    // rather than ASSERT is used because a helper that returns a value cannot hold a fatal
    // assertion.
    EXPECT_EQ(Host::DirectInput8Create(nullptr, DIRECTINPUT_VERSION, &directInput), DI_OK);
    return directInput;
}

// Runs the steps a device needs before it can be read, in order: create, set the data format, set
// the cooperative level with a null window, then acquire. The WrongDataSizeIsRefused test shows
// Acquire coming only after a format has been set.
std::unique_ptr<Host::DirectInputDevice8> MakeDevice(Host::DirectInput8& directInput, const GUID& guid,
                                                     const DIDATAFORMAT& format, DWORD level) {
    std::unique_ptr<Host::DirectInputDevice8> device;
    EXPECT_EQ(directInput.CreateDevice(guid, &device), DI_OK);
    EXPECT_EQ(device->SetDataFormat(format), DI_OK);
    EXPECT_EQ(device->SetCooperativeLevel(nullptr, level), DI_OK);
    EXPECT_EQ(device->Acquire(), DI_OK);
    return device;
}

class DirectInputTest : public testing::Test {
protected:
    // The SdlJoysticks member is built before SetUp runs, so SDL has already been initialised here
    // and only its result is checked.
    void SetUp() override { ASSERT_TRUE(sdl_.ok) << SDL_GetError(); }
    SdlJoysticks sdl_;
};

TEST_F(DirectInputTest, KeyboardReportsHeldKeysByDirectInputCode) {
    auto directInput = MakeDirectInput();
    auto keyboard = MakeDevice(*directInput, GUID_SysKeyboard, c_dfDIKeyboard,
                               DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY);
    // Two keys are pressed, one from the main block and one from the Japanese keys, to show both
    // kinds land at their own code in the 256-byte array.
    directInput->HandleEvent(KeyEvent(SDL_SCANCODE_A, true));
    directInput->HandleEvent(KeyEvent(SDL_SCANCODE_INTERNATIONAL3, true));
    std::array<BYTE, 256> keys{};
    ASSERT_EQ(keyboard->GetDeviceState(256, keys.data()), DI_OK);
    // Held keys read as 0x80. Index 30 is A and 0x7D is INTERNATIONAL3, as the KeyCodes table maps
    // them.
    EXPECT_EQ(keys[30], 0x80);
    EXPECT_EQ(keys[0x7D], 0x80);
    // Space (57) was never pressed, so it stays 0.
    EXPECT_EQ(keys[57], 0);

    directInput->HandleEvent(KeyEvent(SDL_SCANCODE_A, false));
    ASSERT_EQ(keyboard->GetDeviceState(256, keys.data()), DI_OK);
    EXPECT_EQ(keys[30], 0);
}

TEST_F(DirectInputTest, KeyboardIsLostWithTheFocusAndComesBackEmpty) {
    auto directInput = MakeDirectInput();
    auto keyboard = MakeDevice(*directInput, GUID_SysKeyboard, c_dfDIKeyboard,
                               DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    directInput->HandleEvent(KeyEvent(SDL_SCANCODE_SPACE, true));
    // Losing focus drops a foreground keyboard. The read and a fresh Acquire both fail until focus
    // returns.
    directInput->HandleEvent(FocusEvent(false));
    std::array<BYTE, 256> keys{};
    EXPECT_TRUE(FAILED(keyboard->GetDeviceState(256, keys.data())));
    EXPECT_TRUE(FAILED(keyboard->Acquire()));

    directInput->HandleEvent(FocusEvent(true));
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    ASSERT_EQ(keyboard->GetDeviceState(256, keys.data()), DI_OK);
    // Space was held when focus went away, yet it reads as released after the device is
    // reacquired, so key state is cleared on the loss.
    EXPECT_EQ(keys[57], 0);
}

TEST_F(DirectInputTest, WrongDataSizeIsRefused) {
    auto directInput = MakeDirectInput();
    std::unique_ptr<Host::DirectInputDevice8> keyboard;
    ASSERT_EQ(directInput->CreateDevice(GUID_SysKeyboard, &keyboard), DI_OK);
    // The joystick format has the wrong size for a keyboard, so it is refused and the device keeps
    // no format until the keyboard format is set.
    EXPECT_EQ(keyboard->SetDataFormat(c_dfDIJoystick), DIERR_INVALIDPARAM);
    ASSERT_EQ(keyboard->SetDataFormat(c_dfDIKeyboard), DI_OK);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    std::array<BYTE, 80> small{};
    // A keyboard read needs the full 256-byte buffer; 80 bytes is refused with DIERR_INVALIDPARAM.
    EXPECT_EQ(keyboard->GetDeviceState(80, small.data()), DIERR_INVALIDPARAM);
}

TEST_F(DirectInputTest, MouseReportsRelativeMotionAndWheelNotchesOf120) {
    auto directInput = MakeDirectInput();
    auto mouse = MakeDevice(*directInput, GUID_SysMouse, c_dfDIMouse2, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    DIPROPDWORD axisMode;
    axisMode.dwData = DIPROPAXISMODE_REL;
    // Only dwData is filled in; the header fields of axisMode are left unset.
    EXPECT_EQ(mouse->SetProperty(DIPROP_AXISMODE, axisMode), DI_OK);

    directInput->HandleEvent(MouseMotionEvent(3, -2));
    directInput->HandleEvent(MouseMotionEvent(4, -1));
    // Deltas add up between reads: X is 3 + 4 = 7 and Y is -2 + -1 = -3. The wheel counts 120 per
    // notch, and a flipped notch counts against the normal ones, so 2 * 120 - 1 * 120 = 120.
    directInput->HandleEvent(MouseWheelEvent(2));
    directInput->HandleEvent(MouseWheelEvent(1, true));
    directInput->HandleEvent(MouseButtonEvent(SDL_BUTTON_RIGHT, true));
    DIMOUSESTATE2 state;
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.lX, 7);
    EXPECT_EQ(state.lY, -3);
    EXPECT_EQ(state.lZ, 120);
    // Button 0 is left and button 1 is right; only the right button was pressed.
    EXPECT_EQ(state.rgbButtons[0], 0);
    EXPECT_EQ(state.rgbButtons[1], 0x80);

    // Motion is counted from the last read; held buttons stay.
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.lX, 0);
    EXPECT_EQ(state.lZ, 0);
    EXPECT_EQ(state.rgbButtons[1], 0x80);
}

class DirectInputPadTest : public DirectInputTest {
protected:
    // The controller and stick get different vendor and product pairs so that IsXInputDevice can
    // tell them apart by guidProduct.
    static constexpr std::uint16_t kControllerVendor = 0x045E;
    static constexpr std::uint16_t kControllerProduct = 0x028E;
    static constexpr std::uint16_t kStickVendor = 0x1234;
    static constexpr std::uint16_t kStickProduct = 0x5678;

    void SetUp() override {
        DirectInputTest::SetUp();
        // The controller has 6 axes, 15 buttons and no hats; the stick has 4 axes, 12 buttons and
        // 1 hat. Both are attached before the DirectInput object is made, so the first enumeration
        // sees both of them.
        ASSERT_GE(AttachVirtualPad(true, kControllerVendor, kControllerProduct, 6, 15, 0), 0);
        ASSERT_GE(AttachVirtualPad(false, kStickVendor, kStickProduct, 4, 12, 1), 0);
        directInput_ = MakeDirectInput();
        ASSERT_EQ(directInput_->EnumDevices(
                      DI8DEVCLASS_GAMECTRL,
                      [this](const DIDEVICEINSTANCEA& instance) {
                          instances_.push_back(instance);
                          return DIENUM_CONTINUE;
                      },
                      DIEDFL_ATTACHEDONLY),
                  DI_OK);
        // Exactly two game controllers must be listed, in the order they were attached.
        ASSERT_EQ(instances_.size(), 2u);
    }

    std::unique_ptr<Host::DirectInputDevice8> MakeStick() {
        // Opens the arcade stick exclusively and gives every axis a range of -1000 to 1000,
        // addressed by object id. The enumeration stops at the first axis whose range is refused.
        auto stick = MakeDevice(*directInput_, instances_[1].guidInstance, c_dfDIJoystick,
                                DISCL_EXCLUSIVE | DISCL_FOREGROUND);
        stick->EnumObjects(
            [&stick](const DIDEVICEOBJECTINSTANCEA& object) {
                DIPROPRANGE range;
                range.diph.dwObj = object.dwType;
                range.diph.dwHow = DIPH_BYID;
                range.lMin = -1000;
                range.lMax = 1000;
                return stick->SetProperty(DIPROP_RANGE, range) == DI_OK ? DIENUM_CONTINUE : DIENUM_STOP;
            },
            DIDFT_AXIS);
        return stick;
    }

    // Each instance GUID carries the SDL joystick instance id in Data1, which is how tests address
    // events to a pad.
    SDL_JoystickID StickId() const { return static_cast<SDL_JoystickID>(instances_[1].guidInstance.Data1); }
    SDL_JoystickID ControllerId() const {
        return static_cast<SDL_JoystickID>(instances_[0].guidInstance.Data1);
    }

    std::unique_ptr<Host::DirectInput8> directInput_;
    std::vector<DIDEVICEINSTANCEA> instances_;
};

TEST_F(DirectInputPadTest, EnumeratesPadsWithProductIdentifiers) {
    EXPECT_EQ(instances_[0].tszProductName, "Virtual Pad");
    // guidProduct.Data1 packs the vendor id into the low 16 bits and the product id into the high
    // 16 bits.
    EXPECT_EQ(instances_[0].guidProduct.Data1, kControllerVendor | DWORD{kControllerProduct} << 16);
    EXPECT_TRUE(directInput_->IsXInputDevice(instances_[0].guidProduct.Data1));
    EXPECT_FALSE(directInput_->IsXInputDevice(instances_[1].guidProduct.Data1));

    XINPUT_CAPABILITIES capabilities;
    EXPECT_EQ(directInput_->XInputGetCapabilities(0, 0, &capabilities), ERROR_SUCCESS);
    // The arcade stick takes no XInput slot, so user 1 reports not connected even though two pads
    // are attached.
    EXPECT_EQ(directInput_->XInputGetCapabilities(1, 0, &capabilities), ERROR_DEVICE_NOT_CONNECTED);
}

TEST_F(DirectInputPadTest, StickAxesAreScaledToTheRangeSet) {
    auto stick = MakeStick();
    struct AxisCase {
        std::int16_t raw;
        LONG scaled;
    };
    // The raw SDL range is mapped linearly onto the set range. For example, 16384 is half of full
    // scale and becomes 500, and both ends of the raw range reach -1000 and 1000 exactly.
    for (const AxisCase& axisCase : {AxisCase{-32768, -1000}, AxisCase{32767, 1000}, AxisCase{0, 0},
                                     AxisCase{16384, 500}, AxisCase{-16384, -500}}) {
        directInput_->HandleEvent(JoyAxisEvent(StickId(), 0, axisCase.raw));
        // SDL axis 3 lands in lRx, as the check below shows.
        directInput_->HandleEvent(JoyAxisEvent(StickId(), 3, axisCase.raw));
        DIJOYSTATE state;
        // Poll must succeed on the stick before its state is read.
        ASSERT_EQ(stick->Poll(), DI_OK);
        ASSERT_EQ(stick->GetDeviceState(sizeof state, &state), DI_OK);
        EXPECT_EQ(state.lX, axisCase.scaled) << axisCase.raw;
        EXPECT_EQ(state.lRx, axisCase.scaled) << axisCase.raw;
    }
}

TEST_F(DirectInputPadTest, StickHatsAreHundredthsOfADegree) {
    auto stick = MakeStick();
    struct HatCase {
        std::uint8_t sdlHat;
        DWORD pov;
    };
    for (const HatCase& hatCase :
         {HatCase{SDL_HAT_CENTERED, 0xFFFFFFFF}, HatCase{SDL_HAT_UP, 0}, HatCase{SDL_HAT_RIGHTUP, 4500},
          HatCase{SDL_HAT_RIGHT, 9000}, HatCase{SDL_HAT_RIGHTDOWN, 13500}, HatCase{SDL_HAT_DOWN, 18000},
          HatCase{SDL_HAT_LEFTDOWN, 22500}, HatCase{SDL_HAT_LEFT, 27000}, HatCase{SDL_HAT_LEFTUP, 31500}}) {
        directInput_->HandleEvent(JoyHatEvent(StickId(), 0, hatCase.sdlHat));
        DIJOYSTATE state;
        ASSERT_EQ(stick->GetDeviceState(sizeof state, &state), DI_OK);
        EXPECT_EQ(state.rgdwPOV[0], hatCase.pov) << int{hatCase.sdlHat};
        // The stick has only one hat, so the second POV always reads as centred.
        EXPECT_EQ(state.rgdwPOV[1], 0xFFFFFFFF);
    }
}

TEST_F(DirectInputPadTest, StickButtonsAreNumberedFromZero) {
    auto stick = MakeStick();
    directInput_->HandleEvent(JoyButtonEvent(StickId(), 0, true));
    directInput_->HandleEvent(JoyButtonEvent(StickId(), 11, true));
    DIJOYSTATE state;
    ASSERT_EQ(stick->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.rgbButtons[0], 0x80);
    // Button 1 was never pressed, so pressing buttons 0 and 11 shows that indices are not shifted.
    EXPECT_EQ(state.rgbButtons[1], 0);
    EXPECT_EQ(state.rgbButtons[11], 0x80);
    DIDEVCAPS caps;
    ASSERT_EQ(stick->GetCapabilities(&caps), DI_OK);
    // The reported button count is the 12 the stick was attached with.
    EXPECT_EQ(caps.dwButtons, 12u);
}

TEST_F(DirectInputPadTest, ControllerReportsAsXInputPad) {
    directInput_->HandleEvent(ControllerAxisEvent(ControllerId(), SDL_CONTROLLER_AXIS_LEFTX, -32768));
    // SDL reports up as negative Y, so -32768 on LEFTY becomes +32767 in XInput. RIGHTY at 32767
    // becomes -32767.
    directInput_->HandleEvent(ControllerAxisEvent(ControllerId(), SDL_CONTROLLER_AXIS_LEFTY, -32768));
    directInput_->HandleEvent(ControllerAxisEvent(ControllerId(), SDL_CONTROLLER_AXIS_RIGHTY, 32767));
    directInput_->HandleEvent(ControllerAxisEvent(ControllerId(), SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767));
    directInput_->HandleEvent(ControllerButtonEvent(ControllerId(), SDL_CONTROLLER_BUTTON_A, true));
    directInput_->HandleEvent(ControllerButtonEvent(ControllerId(), SDL_CONTROLLER_BUTTON_DPAD_LEFT, true));
    XINPUT_STATE state;
    ASSERT_EQ(directInput_->XInputGetState(0, &state), ERROR_SUCCESS);
    EXPECT_EQ(state.Gamepad.sThumbLX, -32768);
    EXPECT_EQ(state.Gamepad.sThumbLY, 32767);  // SDL's up is XInput's positive
    EXPECT_EQ(state.Gamepad.sThumbRY, -32767);
    // A trigger at SDL's full 32767 reads as 255 in XInput's byte range, and an untouched trigger
    // reads as 0.
    EXPECT_EQ(state.Gamepad.bLeftTrigger, 255);
    EXPECT_EQ(state.Gamepad.bRightTrigger, 0);
    EXPECT_EQ(state.Gamepad.wButtons, XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_DPAD_LEFT);
}

TEST_F(DirectInputPadTest, PadListIsFixedAndDetachedPadsAreLost) {
    auto stick = MakeStick();
    // A third pad attached after the first enumeration does not show up when enumerating again;
    // the list stays at two.
    ASSERT_GE(AttachVirtualPad(true, 1, 2, 6, 15, 0), 0);
    int enumerated = 0;
    directInput_->EnumDevices(
        DI8DEVCLASS_GAMECTRL, [&enumerated](const DIDEVICEINSTANCEA&) { return ++enumerated, DIENUM_CONTINUE; },
        DIEDFL_ATTACHEDONLY);
    EXPECT_EQ(enumerated, 2);

    // Removing both pads makes the open stick fail its reads and makes XInput user 0 report not
    // connected.
    directInput_->HandleEvent(DeviceRemovedEvent(StickId()));
    directInput_->HandleEvent(DeviceRemovedEvent(ControllerId()));
    DIJOYSTATE state;
    EXPECT_TRUE(FAILED(stick->GetDeviceState(sizeof state, &state)));
    XINPUT_STATE xinput;
    EXPECT_EQ(directInput_->XInputGetState(0, &xinput), ERROR_DEVICE_NOT_CONNECTED);
}

// A game controller read through the XInput calls goes on reporting while the program has a
// window but not the keyboard focus, as XInput does.
TEST_F(DirectInputTest, ControllerIsReadWithoutKeyboardFocus) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // A hidden window never takes the keyboard focus, as the next assertion checks.
    SDL_Window* window = SDL_CreateWindow("pads", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    ASSERT_EQ(SDL_GetKeyboardFocus(), nullptr);
    const int deviceIndex = AttachVirtualPad(true, 0x045E, 0x028E, 6, 15, 0);
    ASSERT_GE(deviceIndex, 0);
    auto directInput = MakeDirectInput();
    // The pad is enumerated once so it joins the pad list; the callback takes nothing from the
    // listing.
    directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, [](const DIDEVICEINSTANCEA&) { return DIENUM_CONTINUE; },
                             DIEDFL_ATTACHEDONLY);
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(deviceIndex));
    ASSERT_NE(joystick, nullptr);
    // State is set straight on the virtual joystick and SDL's update calls bring it in. No
    // HandleEvent call is made, so the read below needs no focus event.
    ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1), 0) << SDL_GetError();
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, -32768), 0) << SDL_GetError();
    SDL_JoystickUpdate();
    SDL_GameControllerUpdate();
    XINPUT_STATE state;
    ASSERT_EQ(directInput->XInputGetState(0, &state), ERROR_SUCCESS);
    EXPECT_EQ(state.Gamepad.wButtons, XINPUT_GAMEPAD_A);
    EXPECT_EQ(state.Gamepad.sThumbLX, -32768);
    SDL_DestroyWindow(window);
}

}  // namespace
