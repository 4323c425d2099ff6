/*
 * Runs Squirrel scripts on a bare VM with DeviceMapping registered in its root table, checking a
 * new mapping's starting values and that each property reads back what a script writes.
 */
#include "platform/input/DeviceMappingBinding.h"

#include <gtest/gtest.h>

#include "core/script/bind/Table.h"
#include "tests/core/script/bind/BareMachine.h"

namespace {

class DeviceMappingBinding : public testing::Test {
protected:
    void SetUp() override {
        Sqrat::Table root = Sqrat::RootTable(machine_.vm());
        GX4::RegisterDeviceMapping(machine_.vm(), root);
    }
    BareMachine machine_;
};

// A new mapping reports device -2, and the five code fields read back summing to -5.
TEST_F(DeviceMappingBinding, NewMappingHasNoDeviceAndNoCodes) {
    ExpectCases(machine_.vm(), {
        {"local m = DeviceMapping(); return m.device", true, "-2"},
        {"local m = DeviceMapping(); return m.up + m.analog_y + m.rotate_x + m.b0 + m.b11", true, "-5"},
    });
}

// Setting rotate writes b11, axis_digital and axis_analog together, so all three read back 9.
TEST_F(DeviceMappingBinding, PropertiesReadAndWriteTheirFields) {
    ExpectCases(machine_.vm(), {
        {"local m = DeviceMapping(); m.device = 1; m.left = 515; m.rotate_y = 260; m.b7 = 771;"
         " return m.device + \",\" + m.left + \",\" + m.rotate_y + \",\" + m.b7",
         true, "1,515,260,771"},
        {"local m = DeviceMapping(); m.rotate = 9; return m.b11 + \",\" + m.axis_digital + \",\" + m.axis_analog", true, "9,9,9"},
    });
}

}  // namespace
