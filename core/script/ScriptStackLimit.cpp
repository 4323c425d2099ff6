#include "core/script/ScriptStackLimit.h"

#include "host/os/NextDefinition.h"

#include <squirrel.h>

// The script library enters every call frame (script and native) through one exported member
// function, SQVM::EnterFrame(newBase, newTop, tailCall), which it calls through its procedure
// linkage table, and raises errors through SQVM::Raise_Error(format, ...). This program's own
// definition of the first, exported from the executable (see CMakeLists.txt), stands in front
// of the library's: it refuses a frame whose top lies past the limit and otherwise calls the
// library's. Refusing before the library pushes the frame leaves the machine as an error raised
// by the caller does, so the library unwinds it the usual way. Member functions take the object
// as their first argument, which is how they are declared here.
extern "C" {
bool VireoEnterFrame(HSQUIRRELVM vm, SQInteger newBase, SQInteger newTop, bool tailCall) __asm__("_ZN4SQVM10EnterFrameExxb");
void SquirrelRaiseError(HSQUIRRELVM vm, const SQChar* format, ...) __asm__("_ZN4SQVM11Raise_ErrorEPKcz");
}

namespace {

using EnterFrameFunction = bool (*)(HSQUIRRELVM, SQInteger, SQInteger, bool);

const EnterFrameFunction gLibraryEnterFrame =
    reinterpret_cast<EnterFrameFunction>(Host::FindNextDefinition("_ZN4SQVM10EnterFrameExxb"));

}  // namespace

bool VireoEnterFrame(HSQUIRRELVM vm, SQInteger newBase, SQInteger newTop, bool tailCall)
{
    if (newTop > Orrery::kMaxScriptStackSlots) {
        SquirrelRaiseError(vm, "stack overflow");
        return false;
    }
    return gLibraryEnterFrame(vm, newBase, newTop, tailCall);
}

namespace Orrery {

bool ScriptStackLimitActive()
{
    return gLibraryEnterFrame != nullptr;
}

}  // namespace Orrery
