/*
 * Binds the script's keyboard and pad queries to the calling machine's system. IsKeyDown answers
 * false for a key outside 0 to 255 or when there is no system. The FirstDown instances answer the
 * system's first key, axis or button down. GetJoyNum counts input devices and answers 0 when there
 * is no input.
 */
#include "app/script/functions/NativeArguments.h"
#include "app/script/functions/SystemFunctions.h"
#include "platform/input/IInput.h"

namespace Orrery {
namespace {

constexpr std::int32_t kKeyCount = 256;

// Raw: takes what it is given, a missing key included.
SQInteger IsKeyDown(HSQUIRRELVM v)
{
    const std::optional<std::int32_t> key = IntegerArgument(v, 2);
    ISystem* system = CallingSystem(v);
    // The range is checked before the system is asked, so key 300 or -1 gives false without any
    // call.
    const bool down = key && *key >= 0 && *key < kKeyCount && system != nullptr && system->IsKeyDown(*key);
    sq_pushbool(v, down ? SQTrue : SQFalse);
    return 1;
}

bool IsPushKey()
{
    // Always false, whatever the script passes.
    return false;
}

// The first key, axis or button down, or -1 (also without a system).
template <int (ISystem::*Query)()>
int FirstDown(HSQUIRRELVM v)
{
    ISystem* system = CallingSystem(v);
    return system != nullptr ? (system->*Query)() : -1;
}

int GetJoyNum(HSQUIRRELVM v)
{
    ISystem* system = CallingSystem(v);
    std::shared_ptr<GX4::IInput>* input = system != nullptr ? system->GetInput() : nullptr;
    // Both the slot and the shared pointer it holds must be non-null before the device count is
    // read.
    return input != nullptr && *input ? (*input)->GetDeviceCount() : 0;
}

}  // namespace

void RegisterInputFunctions(Sqrat::Table& table)
{
    table.SquirrelFunc("IsKeyDown", &IsKeyDown)
        .FuncIgnoringArguments("IsPushKey", &IsPushKey)
        .FuncIgnoringArguments("GetKeyboardState", &FirstDown<&ISystem::GetKeyboardState>)
        .FuncIgnoringArguments("GetJoyNum", &GetJoyNum)
        .FuncIgnoringArguments("GetJoyAxisState", &FirstDown<&ISystem::GetJoyAxisState>)
        .FuncIgnoringArguments("GetJoyButtonState", &FirstDown<&ISystem::GetJoyButtonState>);
}

}  // namespace Orrery
