#include "core/script/ScriptHost.h"

#include "core/script/CompilerStackLimit.h"
#include "core/script/LibraryFileNames.h"
#include "core/script/NativeCallStackLimit.h"
#include "core/script/ScriptStackLimit.h"
#include "core/script/StandardLibraryGuards.h"
#include "core/script/bind/ErrorRecord.h"
#include "core/script/bind/MachineData.h"

#include <sqstdblob.h>
#include <sqstdio.h>
#include <sqstdmath.h>
#include <sqstdstring.h>
#include <sqstdsystem.h>

namespace Orrery {

namespace {
constexpr SQInteger kInitialStackSlots = 1024;
constexpr SQInteger kReservedStackSlots = 0x7FFF;
}  // namespace

HSQUIRRELVM CreateScriptVM()
{
    // Also links the stack limits into every program that makes machines.
    if (!ScriptStackLimitActive() || !CompilerStackLimitActive() || !NativeCallStackLimitActive())
        return nullptr;
    HSQUIRRELVM v = sq_open(kInitialStackSlots);
    if (!v)
        return nullptr;
    sq_pushroottable(v);
    sqstd_register_iolib(v);
    sqstd_register_bloblib(v);
    sqstd_register_mathlib(v);
    sqstd_register_stringlib(v);
    sqstd_register_systemlib(v);
    sq_pop(v, 1);
    GuardStandardLibraries(v);
    GuardLibraryFileNames(v);
    sq_reservestack(v, kReservedStackSlots);
    sq_setcompilererrorhandler(v, nullptr);
    sq_enabledebuginfo(v, SQFalse);
    sq_setprintfunc(v, nullptr, nullptr);
    sq_setcompilererrorhandler(v, nullptr);
    // Handles made from any of the machine's coroutines are kept against this root machine.
    Sqrat::detail::MachineData::Get(v);
    // They only record where an error happened, for the report on standard error; scripts see
    // no handler of theirs replaced, and results stay the same.
    Sqrat::InstallErrorRecorders(v);
    return v;
}

}  // namespace Orrery
