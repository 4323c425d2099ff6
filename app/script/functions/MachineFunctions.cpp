#include "core/script/ReferenceCount.h"
#include "core/script/bind/Object.h"
#include "app/script/functions/NativeArguments.h"
#include "app/script/functions/SystemFunctions.h"

namespace Orrery {
namespace {

// The count less the reference this call's own argument holds. Raw: the argument is optional, and
// reading it into a handle would add a reference.
SQInteger GetRefCount(HSQUIRRELVM v)
{
    SQInteger count = 0;
    if (sq_gettop(v) >= 2) {
        switch (sq_gettype(v, 2)) {
        case OT_ARRAY:
        case OT_CLOSURE:
        case OT_TABLE:
        case OT_INSTANCE: {
            HSQOBJECT value;
            sq_resetobject(&value);
            sq_getstackobj(v, 2, &value);
            count = static_cast<SQInteger>(ReadReferenceCount(value)) - 1;
            break;
        }
        default:
            break;
        }
    }
    sq_pushinteger(v, count);
    return 1;
}

void BindClass(HSQUIRRELVM v)
{
    ISystem* system = CallingSystem(v);
    if (system != nullptr) {
        if (Sqrat::Table* table = system->GetScriptTable())
            system->RegisterScriptClasses(*table);
    }
}

void Update(HSQUIRRELVM v)
{
    if (ISystem* system = CallingSystem(v))
        system->Update();
}

// A closure becomes the per-tick function, anything else clears it; the result is the argument.
// Raw: the argument is optional.
SQInteger SetGlobalUpdateFunction(HSQUIRRELVM v)
{
    if (sq_gettop(v) < 2) {
        sq_pushnull(v);
        return 1;
    }
    if (ISystem* system = CallingSystem(v))
        system->SetGlobalUpdateFunction(Sqrat::Object::FromStack(v, 2));
    sq_push(v, 2);
    return 1;
}

}  // namespace

void RegisterMachineFunctions(Sqrat::Table& table)
{
    table.SquirrelFunc("GetRefCount", &GetRefCount);
    table.FuncIgnoringArguments("BindClass", &BindClass).FuncIgnoringArguments("Update", &Update);
    table.SquirrelFunc("SetGlobalUpdateFunction", &SetGlobalUpdateFunction);
}

}  // namespace Orrery
