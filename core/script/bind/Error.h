#pragma once

#include "core/script/bind/MachineData.h"

#include <squirrel.h>

#include <string>

namespace Sqrat {

// Texts of the errors the binding itself raises (scripts and tests compare them).
inline constexpr char kWrongNumberOfParameters[] = "wrong number of parameters";
inline constexpr char kNotStatic[] = "this function isn't static";
inline constexpr char kAlreadyConstructed[] = "the instance is already constructed";

// Raises text as the script error of the native call running on v; a native answers with it
// (`return Sqrat::RaiseError(v, text);`). Every script error raised from native code goes through
// here: bound functions throw Sqrat::Exception or leave an Error pending instead, and the binding
// raises those here when the function returns.
SQInteger RaiseError(HSQUIRRELVM v, const std::string& text);

// An error a bound function leaves pending for its machine; the binding raises it as a script
// error with this text when the function returns (throwing Sqrat::Exception does the same).
struct Error {
    static void Throw(HSQUIRRELVM v, const std::string& text) { detail::MachineData::Get(v).SetPendingError(text); }
    static bool Occurred(HSQUIRRELVM v)
    {
        detail::MachineData* machine = detail::MachineData::Find(v);
        return machine && machine->HasPendingError();
    }
    static std::string Message(HSQUIRRELVM v)
    {
        detail::MachineData* machine = detail::MachineData::Find(v);
        return machine ? machine->PendingError() : std::string();
    }
    static void Clear(HSQUIRRELVM v)
    {
        if (detail::MachineData* machine = detail::MachineData::Find(v))
            machine->ClearPendingError();
    }
};

}  // namespace Sqrat
