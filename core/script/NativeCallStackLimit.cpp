#include "core/script/NativeCallStackLimit.h"

#include "host/os/NextDefinition.h"
#include "host/os/StackRoom.h"

#include <squirrel.h>

// The script library runs a script function called from native code (sq_call, a metamethod, a
// thread's call) through one exported member function, SQVM::Execute(closure, nargs, stackbase,
// outres, raiseerror, executionType), which it calls through its procedure linkage table. This
// program's own definition, exported from the executable (see CMakeLists.txt), stands in front
// of the library's: short of stack, a call raises the error and answers false before the library
// touches the machine, as the library's own count of native calls does. A thread's resumption
// (the other execution types) goes on: the library would cut a thread that stays suspended to
// its root, so a thread's wakeup is refused before it reaches here (StandardLibraryGuards.cpp).
extern "C" {
bool VireoExecute(HSQUIRRELVM vm, void* closure, SQInteger nargs, SQInteger stackbase, void* outres, SQBool raiseerror,
                  int executionType) __asm__("_ZN4SQVM7ExecuteER11SQObjectPtrxxS1_yNS_13ExecutionTypeE");
void SquirrelRaiseError(HSQUIRRELVM vm, const SQChar* format, ...) __asm__("_ZN4SQVM11Raise_ErrorEPKcz");
}

namespace {

using ExecuteFunction = bool (*)(HSQUIRRELVM, void*, SQInteger, SQInteger, void*, SQBool, int);

const ExecuteFunction gLibraryExecute =
    reinterpret_cast<ExecuteFunction>(Host::FindNextDefinition("_ZN4SQVM7ExecuteER11SQObjectPtrxxS1_yNS_13ExecutionTypeE"));

// The library's execution type of a call (the first of its kinds).
constexpr int kExecuteCall = 0;

}  // namespace

bool VireoExecute(HSQUIRRELVM vm, void* closure, SQInteger nargs, SQInteger stackbase, void* outres, SQBool raiseerror,
                  int executionType)
{
    if (executionType == kExecuteCall && Host::StackRoomLeft() < Orrery::kNativeCallStackReserve) {
        SquirrelRaiseError(vm, "calls nested too deep for the native stack");
        return false;
    }
    return gLibraryExecute(vm, closure, nargs, stackbase, outres, raiseerror, executionType);
}

namespace Orrery {

bool NativeCallStackLimitActive()
{
    return gLibraryExecute != nullptr;
}

}  // namespace Orrery
