#pragma once

#include "core/script/bind/MachineData.h"

#include <squirrel.h>

#include <string>

namespace Sqrat {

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
