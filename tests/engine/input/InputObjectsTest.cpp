// The script input classes on an input object with two pads whose keys, pads and mouse the
// test sets.

#include "core/script/bind/SharedPoolAllocator.h"
#include "engine/input/InputDeviceOfValue.h"
#include "engine/input/InputGlobal.h"
#include "engine/input/InputMulti.h"
#include "engine/input/InputSingle.h"
#include "host/window/Window.h"
#include "tests/engine/support/ScriptObjectFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Tests talk to the input object through `input_`: keys, pads, mouse and cursor are set directly
// before each `Update`.
class InputObjectsTest : public EngineTest::ScriptObjectTest {
protected:
    // Writes the key state straight into the key array.
    void Press(int key, bool down) { input_->keys[static_cast<std::size_t>(key)] = down; }
    void PressPadButton(std::size_t pad, int button, bool down)
    {
        // A pressed button carries the high bit 0x80 in `rgbButtons` and a released one reads 0,
        // following the DirectInput joystick state layout.
        input_->pads[pad].rgbButtons[button] = down ? 0x80 : 0;
    }
};

// The key index these tests press; 44 is also the keyboard's default b0 binding checked below.
constexpr int kZ = 44;

// A slot counts the ticks its key has been held and goes back to 0 on release.
TEST_F(InputObjectsTest, InputStateCountsHeldTicksPerSlot)
{
    Run("state <- orrery.InputState(); state.SetAssign(3, -1, 44);"
        "counts <- []; function Step() { state.Update(); counts.append(state.Get(3)); }");
    // Held, held, released, held gives counts 1, 2, 0, 1.
    const bool held[] = {true, true, false, true};
    for (bool down : held) {
        Press(kZ, down);
        Run("Step();");
    }
    EXPECT_EQ(Integer("counts[0]"), 1);
    EXPECT_EQ(Integer("counts[1]"), 2);
    EXPECT_EQ(Integer("counts[2]"), 0);
    EXPECT_EQ(Integer("counts[3]"), 1);

    // Without bindings nothing updates: the last count stays.
    Run("Step(); state.ClearAssign(); Step(); Step();");
    // The fifth Step sees the key still held and gives 2. Once the bindings are cleared, the next
    // two Steps leave the count at 2 instead of resetting it.
    EXPECT_EQ(Integer("counts[6]"), 2);
}

TEST_F(InputObjectsTest, InputStateBindingsKeepSixteenBitsAndSlotsStayInRange)
{
    // Each case sets the key and pad button, builds a fresh state, applies the bindings, updates
    // once and reads one slot.
    const struct {
        const char* assign;
        int slot;
        bool zHeld;
        bool pad1Button3;
        int expected;
    } cases[] = {
        {"state.SetAssign(4, -1, 44)", 4, true, false, 1},
        {"state.SetAssign(4, 0x1FFFF, 0x1002C)", 4, true, false, 1},  // device -1, code 44
        {"state.SetAssign(4, 1, 3)", 4, false, true, 1},
        {"state.SetAssign(4, 0, 3)", 4, false, true, 0},               // the other pad
        {"state.SetAssign(4, 2, 3)", 4, false, true, 0},               // no such pad
        {"state.SetAssign(4, -1, 44); state.SetAssign(4, 1, 3)", 4, false, true, 1},
        {"state.SetAssign(128, -1, 44)", 128, true, false, 0},
        {"state.SetAssign(-1, -1, 44)", -1, true, false, 0},
        {"state.SetAssign(127, -1, 44)", 127, true, false, 1},
    };
    // The key and pad state written here carry over to the next case, so every case sets both.
    for (const auto& c : cases) {
        Press(kZ, c.zHeld);
        PressPadButton(1, 3, c.pad1Button3);
        Run(std::string("state <- orrery.InputState(); ") + c.assign + "; state.Update();");
        // 0x1FFFF keeps its low 16 bits 0xFFFF, which reads as device -1; 0x1002C keeps 0x2C = 44.
        // Slots 0 to 127 are read, and 128 and -1 read 0.
        EXPECT_EQ(Integer("state.Get(" + std::to_string(c.slot) + ")"), c.expected) << c.assign;
    }
}

TEST_F(InputObjectsTest, InputGlobalOwnsAPadDeviceEachAndTheKeyboard)
{
    // The test expects three owned devices: pad 0, pad 1 and the keyboard (device -1) last.
    Run("global <- orrery.InputGlobal(); map <- orrery.DeviceMapping();");
    auto global = Engine<Orrery::InputGlobal>("global");
    ASSERT_TRUE(global);
    ASSERT_EQ(global->OwnedDevices().size(), 3u);
    const auto& devices = global->OwnedDevices();
    EXPECT_EQ(devices[0]->GetDeviceAssign().device, 0);
    EXPECT_EQ(devices[1]->GetDeviceAssign().device, 1);
    EXPECT_EQ(devices[2]->GetDeviceAssign().device, -1);
    EXPECT_EQ(devices[2]->GetDeviceAssign().b[0], 44);
    EXPECT_EQ(devices[2]->GetDeviceAssign().b[6], 255);
    EXPECT_EQ(devices[2]->GetDeviceAssign().analogX, 0);

    // Device 2 names no owned pad, so no mapping changes, and pad 1 keeps its default b1 of 1.
    Run("map.device = 2; map.b0 = 9; global.SetDeviceAssign(map);");
    EXPECT_EQ(devices[0]->GetDeviceAssign().b[0], 0);
    EXPECT_EQ(devices[1]->GetDeviceAssign().b[0], 0);
    EXPECT_EQ(devices[1]->GetDeviceAssign().b[1], 1);

    // The test expects mapping device 1 to write b0 = 7 into both pad devices while leaving the
    // keyboard mapping and every device number unchanged.
    Run("map.device = 1; map.b0 = 7; global.SetDeviceAssign(map);");
    EXPECT_EQ(devices[0]->GetDeviceAssign().device, 0);
    EXPECT_EQ(devices[1]->GetDeviceAssign().device, 1);
    EXPECT_EQ(devices[0]->GetDeviceAssign().b[0], 7);
    EXPECT_EQ(devices[1]->GetDeviceAssign().b[0], 7);
    EXPECT_EQ(devices[2]->GetDeviceAssign().b[0], 44);
    EXPECT_EQ(devices[2]->GetDeviceAssign().device, -1);
}

// Merges every owned device into one set of readings, and lastDevice follows the device that last
// produced input.
TEST_F(InputObjectsTest, InputGlobalMergesPadsAndKeyboard)
{
    Run("global <- orrery.InputGlobal();");
    PressPadButton(1, 2, true);
    Run("global.Update();");
    EXPECT_EQ(Integer("global.lastDevice"), 1);
    Press(kZ, true);
    Run("global.Update();");
    EXPECT_EQ(Integer("global.b0"), 1);
    // Pad 1 button 2 stayed held across both updates, so b2 counts 2, while Z, pressed on the
    // second update only, gives b0 1 and moves lastDevice to the keyboard.
    EXPECT_EQ(Integer("global.b2"), 2);
    EXPECT_EQ(Integer("global.lastDevice"), -1);
}

TEST_F(InputObjectsTest, InputGlobalStickGivesPowerAndDirectionBeforeTheDeadZone)
{
    // Stick values are read at 0.001 per unit: (600, 800) becomes (0.6, 0.8) with power 1.0.
    const struct {
        LONG x;
        LONG y;
        float ax;
        float ay;
        float power;
    } cases[] = {
        {600, 800, 0.6f, 0.8f, 1.0f},
        {500, 100, 0.5f, 0.0f, 0.50990195f},  // a small axis drops out once the stick is pushed
        {200, 100, 0.0f, 0.0f, 0.2236068f},   // below the power threshold both drop out
    };
    Run("global <- orrery.InputGlobal();");
    // Power is sqrt(ax² + ay²) of the raw reading, and direction is atan2 of the raw reading even
    // when the dead zone zeroes both axes. For (500, 100), power is sqrt(0.26) ≈ 0.5099.
    for (const auto& c : cases) {
        input_->pads[0].lX = c.x;
        input_->pads[0].lY = c.y;
        Run("global.Update();");
        EXPECT_NEAR(Float("global.ax"), c.ax, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(Float("global.ay"), c.ay, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(Float("global.power"), c.power, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(Float("global.direction"), std::atan2(c.y * 0.001f, c.x * 0.001f), 1e-5f) << c.x << "," << c.y;
    }
}

// A held mouse button reads 1 on each tick instead of counting upward as keys do.
TEST_F(InputObjectsTest, InputGlobalMouseButtonHeldReadsOneEveryTick)
{
    Run("global <- orrery.InputGlobal(); global.EnableMouse(true);");
    input_->cursor = POINT{100, 100};
    input_->mouse.rgbButtons[0] = 0x80;
    input_->mouse.lZ = 120;
    for (int tick = 0; tick < 3; ++tick) {
        Run("global.Update();");
        EXPECT_EQ(Integer("global.b0"), 1) << tick;
    }
    // The expected readings come from the cursor at (100, 100) and the wheel at 120.
    EXPECT_EQ(Integer("global.mz"), 100);
    EXPECT_EQ(Integer("global.mx"), 100);
    EXPECT_EQ(Integer("global.my"), 120);
    input_->mouse.rgbButtons[0] = 0;
    Run("global.Update();");
    EXPECT_EQ(Integer("global.b0"), 0);
    // Turning the mouse off zeroes its readings on the next update.
    Run("global.EnableMouse(false); global.Update();");
    EXPECT_EQ(Integer("global.mz"), 0);
    EXPECT_EQ(Integer("global.my"), 0);
}

// Answers 0 to every message; the test window only needs to exist.
LRESULT WindowProcedure(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

// Cursors at x = -1, x = 320 and y = 200 fall outside a 320 × 200 client area. While the window
// lacks focus, every reading is zero, including s3 and the pad stick.
TEST_F(InputObjectsTest, InputGlobalWithTheMouseOutsideTheWindowReadsAllZero)
{
    WNDCLASSEXA windowClass;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.lpszClassName = "input";
    ASSERT_TRUE(RegisterClassExA(&windowClass));
    HWND window = CreateWindowExA("input", "input", 320, 200);
    ASSERT_NE(window, nullptr);
    system_->SetWindowHandle(window);
    Run("global <- orrery.InputGlobal(); global.EnableMouse(true); global.s3 = 4;");
    Press(kZ, true);
    PressPadButton(0, 1, true);
    input_->pads[1].lX = 900;
    input_->mouse.rgbButtons[0] = 0x80;
    input_->mouse.lZ = 240;
    // Outside the client area; the offscreen driver gives no window the focus, which reads the
    // same as a cursor outside.
    for (const POINT cursor : {POINT{-1, 50}, POINT{320, 50}, POINT{50, 200}, POINT{50, 50}}) {
        input_->cursor = cursor;
        Run("global.Update();");
        EXPECT_EQ(Integer("global.b0 + global.b1 + global.x + global.mz + global.mx + global.my + global.s3"), 0)
            << cursor.x << "," << cursor.y;
        EXPECT_EQ(Float("global.ax"), 0.0f) << cursor.x << "," << cursor.y;
    }
    // With the mouse off, the focus check no longer blanks the input: Z and pad 0 button 1 each
    // read 1 after this single update.
    Run("global.EnableMouse(false); global.Update();");
    EXPECT_EQ(Integer("global.b0"), 1);
    EXPECT_EQ(Integer("global.b1"), 1);
    // The window handle is cleared before the window is released, so no later update reads a freed
    // handle.
    system_->SetWindowHandle(nullptr);
    Host::ReleaseWindow(window);
}

TEST_F(InputObjectsTest, InputGlobalMouseMovementTurnsTheRotationStick)
{
    // With rotateRatio 2.0, both mouse readings fit 0.2 per unit of movement: 5 gives 1.0 and -3
    // gives -0.6.
    Run("global <- orrery.InputGlobal(); global.EnableMouse(true); global.rotateRatio = 2.0;");
    auto global = Engine<Orrery::InputGlobal>("global");
    input_->mouse.lX = 5;
    input_->mouse.lY = -3;
    Run("global.Update();");
    EXPECT_NEAR(global->analog[3], 1.0f, 1e-6f);
    EXPECT_NEAR(global->analog[4], -0.6f, 1e-6f);
    input_->mouse.lX = 0;
    input_->mouse.lY = 0;
    // Once the mouse is still, the pad's right stick drives analog[3] and analog[4]. A reading of
    // 100 falls inside the dead zone, while 500 reads 1.0.
    input_->pads[0].lRx = 100;  // below the rotation dead zone
    input_->pads[0].lRy = 500;
    Run("global.Update();");
    EXPECT_EQ(global->analog[3], 0.0f);
    EXPECT_NEAR(global->analog[4], 1.0f, 1e-6f);
}

// s1 to s9 are stored at indices 0 to 8 and s0 at index 9; Update clears all of them.
TEST_F(InputObjectsTest, SValuesAreNamedOneToNineThenZeroAndClearedByUpdate)
{
    Run("global <- orrery.InputGlobal(); global.s1 = 11; global.s9 = 99; global.s0 = 10;");
    auto global = Engine<Orrery::InputGlobal>("global");
    EXPECT_EQ(global->sValues[0], 11);
    EXPECT_EQ(global->sValues[8], 99);
    EXPECT_EQ(global->sValues[9], 10);
    Run("global.Update();");
    EXPECT_EQ(Integer("global.s1 + global.s9 + global.s0"), 0);
}

TEST_F(InputObjectsTest, InputSingleDefaultMappings)
{
    Run("single <- orrery.InputSingle();");
    auto single = Engine<Orrery::InputSingle>("single");
    // Default mappings for the keyboard (-1), for -2, whose every binding stays -1, and for pad 1.
    const struct {
        int device;
        int expectedDevice;
        int up;
        int b0;
        int b5;
        int b6;
        int analogX;
    } cases[] = {
        {-1, -1, 200, 44, 32, -1, -1},
        {-2, -2, -1, -1, -1, -1, -1},
        {1, 1, 516, 0, 5, 6, 256},
    };
    for (const auto& c : cases) {
        Run("single.SetDeviceAssignDefault(" + std::to_string(c.device) + ");");
        const GX4::INPUTDEVICEASSIGN& mapping = single->GetDeviceAssign();
        EXPECT_EQ(mapping.device, c.expectedDevice) << c.device;
        EXPECT_EQ(mapping.up, c.up) << c.device;
        EXPECT_EQ(mapping.b[0], c.b0) << c.device;
        EXPECT_EQ(mapping.b[5], c.b5) << c.device;
        EXPECT_EQ(mapping.b[6], c.b6) << c.device;
        EXPECT_EQ(mapping.analogX, c.analogX) << c.device;
    }
    Press(kZ, true);
    Run("single.SetDeviceAssignDefault(-1); single.Update();");
    EXPECT_EQ(Integer("single.b0"), 1);
    Run("local map = orrery.DeviceMapping(); map.device = -1; map.b3 = 44; single.SetDeviceAssign(map); single.Update();");
    EXPECT_EQ(Integer("single.b3"), 1);
    // Passing an integer where a DeviceMapping is needed raises a script error instead of being
    // converted.
    EXPECT_EQ(ErrorOf("single.SetDeviceAssign(5);"), "wrong type (DeviceMapping expected, got integer)");
}

TEST_F(InputObjectsTest, InputMultiMergesAppendedDevicesAndRefusesCircles)
{
    // The appends that would close a loop (outer into inner, inner into itself) are refused, as
    // are the integer and the InputGlobal. That leaves inner with just pad and outer with keys and
    // inner.
    Run("keys <- orrery.InputSingle(); keys.SetDeviceAssignDefault(-1);"
        "pad <- orrery.InputSingle(); pad.SetDeviceAssignDefault(1);"
        "inner <- orrery.InputMulti(); inner.Append(pad);"
        "outer <- orrery.InputMulti(); outer.Append(keys); outer.Append(inner);"
        "inner.Append(outer); inner.Append(inner); outer.Append(5); outer.Append(orrery.InputGlobal());");
    PressPadButton(1, 4, true);
    Run("outer.Update();");
    // Pad 1 button 4 reaches outer through inner, and the last device seen is pad 1.
    EXPECT_EQ(Integer("outer.b4"), 1);
    EXPECT_EQ(Integer("outer.GetLastDevice()"), 1);
    EXPECT_EQ(Engine<Orrery::InputMulti>("inner")->GetMemberCount(), 1);
    EXPECT_EQ(Engine<Orrery::InputMulti>("outer")->GetMemberCount(), 2);
    Run("outer.Clear();");
    // Clear resets the readings of every member down the chain, not only the outer object's own.
    EXPECT_EQ(Integer("pad.b4 + outer.b4"), 0);
}

TEST_F(InputObjectsTest, ScriptValuesGiveTheirInputDeviceOnlyForDeviceClasses)
{
    Run("single <- orrery.InputSingle(); multi <- orrery.InputMulti(); global <- orrery.InputGlobal();"
        "state <- orrery.InputState();");
    const struct {
        const char* expression;
        bool device;
    } cases[] = {{"single", true}, {"multi", true}, {"global", true}, {"state", false},
                 {"{}", false},    {"3", false},    {"null", false},  {"orrery.InputSingle", false}};
    // Only the InputSingle, InputMulti and InputGlobal instances give a device. The state, a
    // table, an integer, null and the class itself all give none.
    for (const auto& c : cases) {
        const Sqrat::Object value = Evaluate(c.expression);
        const std::shared_ptr<GX4::IInputDevice> device = Orrery::GetInputDevice(machine_.Vm(), value.GetObject());
        EXPECT_EQ(device != nullptr, c.device) << c.expression;
    }
    // The device returned is the same object the engine holds for that script value, not a copy.
    EXPECT_EQ(Orrery::GetInputDevice(machine_.Vm(), Evaluate("single").GetObject()).get(),
              static_cast<GX4::IInputDevice*>(Engine<Orrery::InputSingle>("single").get()));
}

TEST_F(InputObjectsTest, DevicesMadeByTheEngineBecomeScriptInstances)
{
    // An object made on the engine side and pushed to the VM must map back to the same shared
    // instance once the script looks it up.
    std::shared_ptr<Orrery::InputSingle> made =
        Sqrat::SharedPoolAllocator<Orrery::InputSingle>::Make(machine_.Vm());
    made->SetDeviceAssignDefault(-1);
    Sqrat::PushVar(machine_.Vm(), made);
    Sqrat::Object pushed = Sqrat::Object::FromStack(machine_.Vm(), -1);
    // Pops the pushed value from the VM stack; `pushed` keeps its own reference to it.
    sq_pop(machine_.Vm(), 1);
    Sqrat::RootTable(machine_.Vm()).Bind("made", pushed);
    Press(kZ, true);
    Run("made.Update();");
    EXPECT_EQ(Integer("made.b0"), 1);
    EXPECT_EQ(Engine<Orrery::InputSingle>("made"), made);
}

}  // namespace
