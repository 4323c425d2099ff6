#include "app/script/functions/NativeArguments.h"
#include "app/script/functions/SystemFunctions.h"
#include "platform/input/IInput.h"

namespace Orrery {
namespace {

constexpr std::int32_t kKeyCount = 256;

SQInteger IsKeyDown(HSQUIRRELVM v)
{
    const std::optional<std::int32_t> key = IntegerArgument(v, 2);
    ISystem* system = CallingSystem(v);
    const bool down = key && *key >= 0 && *key < kKeyCount && system != nullptr && system->IsKeyDown(*key);
    sq_pushbool(v, down ? SQTrue : SQFalse);
    return 1;
}

SQInteger IsPushKey(HSQUIRRELVM v)
{
    sq_pushbool(v, SQFalse);
    return 1;
}

// The first key, axis or button down, or -1 (also without a system).
template <int (ISystem::*Query)()>
SQInteger FirstDown(HSQUIRRELVM v)
{
    ISystem* system = CallingSystem(v);
    sq_pushinteger(v, system != nullptr ? (system->*Query)() : -1);
    return 1;
}

SQInteger GetJoyNum(HSQUIRRELVM v)
{
    ISystem* system = CallingSystem(v);
    std::shared_ptr<GX4::IInput>* input = system != nullptr ? system->GetInput() : nullptr;
    sq_pushinteger(v, input != nullptr && *input ? (*input)->GetDeviceCount() : 0);
    return 1;
}

}  // namespace

void RegisterInputFunctions(Sqrat::Table& table)
{
    table.SquirrelFunc("IsKeyDown", &IsKeyDown);
    table.SquirrelFunc("IsPushKey", &IsPushKey);
    table.SquirrelFunc("GetKeyboardState", &FirstDown<&ISystem::GetKeyboardState>);
    table.SquirrelFunc("GetJoyNum", &GetJoyNum);
    table.SquirrelFunc("GetJoyAxisState", &FirstDown<&ISystem::GetJoyAxisState>);
    table.SquirrelFunc("GetJoyButtonState", &FirstDown<&ISystem::GetJoyButtonState>);
}

}  // namespace Orrery
