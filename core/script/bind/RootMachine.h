#pragma once

#include "core/script/bind/MachineData.h"

#include <squirrel.h>

namespace Sqrat {

// The root machine of v, a coroutine's included (handles are held against it); v itself when
// nothing is bound on its machine yet.
inline HSQUIRRELVM RootMachineOf(HSQUIRRELVM v)
{
    const detail::MachineData* machine = detail::MachineData::Find(v);
    return machine != nullptr ? machine->Root() : v;
}

}  // namespace Sqrat
