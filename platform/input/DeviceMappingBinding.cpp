/*
 * Exposes INPUTDEVICEASSIGN to Squirrel scripts as the class DeviceMapping. The named fields
 * become script variables, and each entry of the b array becomes a property b0, b1, and so on,
 * through getter and setter templates instantiated once per index. Three further names are bound
 * to the last button's entry. The class is bound into the given table.
 */
#include "platform/input/DeviceMappingBinding.h"

#include <string>
#include <utility>

#include "core/script/bind/Class.h"
#include "platform/input/InputDeviceState.h"

namespace GX4 {
namespace {

using MappingClass = Sqrat::Class<INPUTDEVICEASSIGN>;

// One function per index, so each property gets a plain getter and setter with the index fixed at
// compile time.
template <int I>
std::int32_t GetButton(const INPUTDEVICEASSIGN* assign) {
    return assign->b[I];
}

template <int I>
void SetButton(INPUTDEVICEASSIGN* assign, std::int32_t code) {
    assign->b[I] = code;
}

template <int... I>
void BindButtons(MappingClass& mapping, std::integer_sequence<int, I...>) {
    // Static, so the strings passed to Prop through c_str outlive this call; the fold registers
    // one property per index.
    static const std::string names[] = {("b" + std::to_string(I))...};
    (mapping.Prop(names[I].c_str(), &GetButton<I>, &SetButton<I>), ...);
}

}  // namespace

void RegisterDeviceMapping(HSQUIRRELVM v, Sqrat::Table& table) {
    MappingClass mapping(v, "DeviceMapping");
    mapping.Ctor<>();
    mapping.Var("device", &INPUTDEVICEASSIGN::device)
        .Var("up", &INPUTDEVICEASSIGN::up)
        .Var("down", &INPUTDEVICEASSIGN::down)
        .Var("left", &INPUTDEVICEASSIGN::left)
        .Var("right", &INPUTDEVICEASSIGN::right)
        .Var("analog_x", &INPUTDEVICEASSIGN::analogX)
        .Var("analog_y", &INPUTDEVICEASSIGN::analogY)
        .Var("rotate_x", &INPUTDEVICEASSIGN::rotateX)
        .Var("rotate_y", &INPUTDEVICEASSIGN::rotateY);
    BindButtons(mapping, std::make_integer_sequence<int, kInputButtons>{});
    // These names were registered on the last button's field; they stay aliases of it.
    constexpr int kLastButton = kInputButtons - 1;
    // Each alias reads and writes the same b entry as the last numbered button.
    for (const char* alias : {"axis_digital", "axis_analog", "rotate"}) {
        mapping.Prop(alias, &GetButton<kLastButton>, &SetButton<kLastButton>);
    }
    table.Bind("DeviceMapping", mapping);
}

}  // namespace GX4
