/*
 * Registers the input classes with the script VM. Each class is bound with a pooled shared
 * allocator. Its sample fields are exposed through getter and setter templates, one per array
 * index, and its methods are bound directly or through small lambdas. BindSample gives
 * InputGlobal, InputSingle and InputMulti the same script names for the fields of the merged
 * GX4::INPUTDEVICESTATE, and InputGlobal adds the mouse fields and the s values. Recorder methods
 * that take a path first convert it with PathArgument, and they return false or do nothing when it
 * does not convert.
 */
#include "engine/input/InputClasses.h"

#include "core/script/PathArgument.h"
#include "core/script/bind/Sqrat.h"
#include "engine/input/InputGlobal.h"
#include "engine/input/InputMulti.h"
#include "engine/input/InputRecorder.h"
#include "engine/input/InputSingle.h"
#include "engine/input/InputState.h"
#include "core/script/SharedInstanceOf.h"
#include "platform/input/DeviceMappingBinding.h"

#include <optional>
#include <string>
#include <utility>

namespace Orrery {
namespace {

// Each accessor is instantiated once per class and index, so a script property maps to a plain
// function with its array index fixed at compile time.
template <class C, int I>
std::int32_t GetButton(C* self)
{
    return self->b[I];
}
template <class C, int I>
void SetButton(C* self, std::int32_t value)
{
    self->b[I] = value;
}
template <class C, int I>
std::int32_t GetRelease(C* self)
{
    return self->br[I];
}
template <class C, int I>
void SetRelease(C* self, std::int32_t value)
{
    self->br[I] = value;
}
template <class C, int I>
float GetAnalog(C* self)
{
    return self->analog[I];
}
template <class C, int I>
void SetAnalog(C* self, float value)
{
    self->analog[I] = value;
}

// The pack runs from 0 to kInputButtons - 1, so buttons[I] is the name built for index I: for I =
// 3 the properties are "b3" and "b3r". The name arrays are static, one pair per bound class, so
// the strings outlive this call.
template <class C, class A, int... I>
void BindButtons(Sqrat::Class<C, A>& bound, std::integer_sequence<int, I...>)
{
    static const std::string buttons[] = {("b" + std::to_string(I))...};
    static const std::string releases[] = {("b" + std::to_string(I) + "r")...};
    (bound.Prop(buttons[I].c_str(), &GetButton<C, I>, &SetButton<C, I>), ...);
    (bound.Prop(releases[I].c_str(), &GetRelease<C, I>, &SetRelease<C, I>), ...);
}

// The sample's script names, shared by the three device classes.
template <class C, class A>
void BindSample(Sqrat::Class<C, A>& bound)
{
    using State = GX4::INPUTDEVICESTATE;
    // x, y, xr, yr, direction and power are bound as members of the state struct itself. analog is
    // bound by index because only its elements 0 and 1 are exposed, as ax and ay.
    bound.Var("x", &State::x).Var("y", &State::y).Var("xr", &State::xr).Var("yr", &State::yr);
    BindButtons(bound, std::make_integer_sequence<int, GX4::kInputButtons>{});
    bound.Prop("ax", &GetAnalog<C, 0>, &SetAnalog<C, 0>)
        .Prop("ay", &GetAnalog<C, 1>, &SetAnalog<C, 1>)
        .Var("direction", &State::direction)
        .Var("power", &State::power);
}

template <int I>
std::int32_t GetSValue(InputGlobal* self)
{
    return self->sValues[I];
}
template <int I>
void SetSValue(InputGlobal* self, std::int32_t value)
{
    self->sValues[I] = value;
}

template <int... I>
void BindSValues(Sqrat::Class<InputGlobal, Sqrat::SharedPoolAllocator<InputGlobal>>& global,
                 std::integer_sequence<int, I...>)
{
    // s1 to s9 come first in the record, s0 last.
    static const std::string names[] = {("s" + std::to_string((I + 1) % InputGlobal::kSValueCount))...};
    (global.Prop(names[I].c_str(), &GetSValue<I>, &SetSValue<I>), ...);
}

// Appends only the two appendable device classes.
void AppendDevice(InputMulti& self, HSQUIRRELVM v, const HSQOBJECT& value)
{
    // SharedInstanceOf yields an empty pointer for any value that is neither an InputSingle nor an
    // InputMulti, an InputGlobal included, and Append returns at once on an empty pointer.
    self.Append(SharedInstanceOf<GX4::IInputDevice, InputSingle, InputMulti>(v, value));
}

}  // namespace

void RegisterInputClasses(Sqrat::Table& table)
{
    // Every class is bound in the table's VM. The device mapping class goes in first, ahead of the
    // classes whose SetDeviceAssign takes a GX4::INPUTDEVICEASSIGN.
    HSQUIRRELVM v = table.GetVM();
    GX4::RegisterDeviceMapping(v, table);

    Sqrat::Class<InputState, Sqrat::SharedPoolAllocator<InputState>> state(v, "InputState");
    state.Func("SetAssign", &InputState::SetAssign)
        .Func("ClearAssign", &InputState::ClearAssign)
        .Func("Get", &InputState::Get)
        .Func("Update", &InputState::Update);
    table.Bind("InputState", state);

    Sqrat::Class<InputGlobal, Sqrat::SharedPoolAllocator<InputGlobal>> global(v, "InputGlobal");
    BindSample(global);
    // Here the script names differ from the member names: rotateRatioMouse, rotateRatio and
    // rotatePowerMax map to mouseRotationRatio, rotationRatio and rotationPowerLimit.
    global.Var("lastDevice", &InputGlobal::lastDevice)
        .Var("mz", &InputGlobal::cursorX)
        .Var("mx", &InputGlobal::cursorY)
        .Var("my", &InputGlobal::wheel)
        .Var("rotateRatioMouse", &InputGlobal::mouseRotationRatio)
        .Var("rotateRatio", &InputGlobal::rotationRatio)
        .Var("rotatePowerMax", &InputGlobal::rotationPowerLimit);
    BindSValues(global, std::make_integer_sequence<int, InputGlobal::kSValueCount>{});
    // Script Update runs InputGlobal's override, which polls the mouse, updates the owned devices,
    // merges them and applies the dead zones. Script Clear is ClearAll, which also clears each
    // owned device and zeroes the mouse and s values.
    global.Func("Update", [](InputGlobal& self) { self.Update(); })
        .Func("SetDeviceAssign", &InputGlobal::SetDeviceAssign)
        .Func("Clear", &InputGlobal::ClearAll)
        .Func("EnableMouse", &InputGlobal::EnableMouse);
    table.Bind("InputGlobal", global);

    Sqrat::Class<InputSingle, Sqrat::SharedPoolAllocator<InputSingle>> single(v, "InputSingle");
    BindSample(single);
    // SetDeviceAssign takes a mapping value. SetDeviceAssignDefault takes a device number and
    // applies DefaultDeviceMapping for it.
    single.Func("Update", [](InputSingle& self) { self.Update(); })
        .Func("Clear", [](InputSingle& self) { self.Clear(); })
        .Func("WaitButtonUp", [](InputSingle& self) { self.WaitButtonUp(); })
        .Func("SetDeviceAssign", [](InputSingle& self, const GX4::INPUTDEVICEASSIGN& mapping) {
            self.SetDeviceAssign(mapping);
        })
        .Func("SetDeviceAssignDefault", &InputSingle::SetDeviceAssignDefault);
    table.Bind("InputSingle", single);

    Sqrat::Class<InputMulti, Sqrat::SharedPoolAllocator<InputMulti>> multi(v, "InputMulti");
    BindSample(multi);
    // For InputMulti, script Clear is ClearAll, which also clears the appended devices, nested
    // InputMulti instances included. Append accepts only InputSingle and InputMulti values.
    multi.Func("Update", [](InputMulti& self) { self.Update(); })
        .Func("Clear", &InputMulti::ClearAll)
        .Func("WaitButtonUp", [](InputMulti& self) { self.WaitButtonUp(); })
        .Func("Append", &AppendDevice)
        .Func("GetLastDevice", [](InputMulti& self) { return self.GetLastDevice(); });
    table.Bind("InputMulti", multi);

    Sqrat::Class<InputRecorder, Sqrat::SharedPoolAllocator<InputRecorder>> recorder(v, "InputRecorder");
    // userdata is the table packed into the replay header block on Save and rebuilt from it on
    // Load.
    recorder.Var("userdata", &InputRecorder::userdata)
        .Func("Save",
              [](InputRecorder& self, HSQUIRRELVM v, const Sqrat::Object& path, std::uint32_t version) {
                  // If PathArgument cannot convert the path, Save returns false without packing
                  // userdata or writing a file.
                  const std::optional<std::string> file = PathArgument(path);
                  return file && self.SaveWithUserData(v, *file, version);
              })
        .Func("Load",
              [](InputRecorder& self, HSQUIRRELVM v, const Sqrat::Object& path, std::uint32_t version) {
                  const std::optional<std::string> file = PathArgument(path);
                  // userdata is replaced only when the load succeeds; on any failure it keeps its
                  // current table.
                  return file && self.LoadWithUserData(v, *file, version);
              })
        .Func("SetDevice", &InputRecorder::SetScriptDevice)
        .Func("ResetDevice", [](InputRecorder& self, std::uint32_t index) { self.ResetDevice(index); })
        .Func("Clear", [](InputRecorder& self) { self.Clear(); })
        .Func("BeginPlay", [](InputRecorder& self, std::uint32_t index) { self.BeginPlay(index); })
        .Func("BeginRecord", [](InputRecorder& self, std::uint32_t index) { self.BeginRecord(index); })
        .Func("IsFinished", &InputRecorder::IsFinished)
        .Func("LoadHeader",
              [](InputRecorder& self, HSQUIRRELVM v, const Sqrat::Object& path, std::uint32_t version,
                 const HSQOBJECT& table) {
                  const std::optional<std::string> file = PathArgument(path);
                  // An unconvertible path and a header that does not load both return false, so
                  // the script cannot tell them apart.
                  return file && self.LoadHeaderInto(v, *file, version, table);
              })
        .Func("EnumFile", [](InputRecorder& self, HSQUIRRELVM v, const Sqrat::Object& directory, const HSQOBJECT& pattern,
                             std::uint32_t version, const HSQOBJECT& array) {
            // An unconvertible directory leaves array untouched. An invalid pattern propagates the
            // Sqrat::Exception that EnumFile throws.
            if (const std::optional<std::string> folder = PathArgument(directory))
                self.EnumFile(v, *folder, pattern, version, array);
        });
    table.Bind("InputRecorder", recorder);
}

}  // namespace Orrery
