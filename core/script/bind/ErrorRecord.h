#pragma once

#include <squirrel.h>

#include <string>

namespace Sqrat {

// Where a script error came from, for the developer's report. The machine keeps the error
// handlers unset for scripts to see; these two record, and do nothing else: the compile error's
// place (file, line, column) and the frames an uncaught runtime error unwinds, captured before
// they are gone. Calls (Function, OrLocalScript) take them with the failure.
//
// Threads: those that run the machine.

// Installs both recorders on v's machine (and the coroutines made from it later).
void InstallErrorRecorders(HSQUIRRELVM v);

// The call stack the last uncaught error unwound, in the call-stack report's form (one
// "Func=... : Line=... : File=..." line a frame, innermost first, between rules); empty when
// none was recorded for an error with this message. Taking it clears it.
std::string TakeErrorCallStack(HSQUIRRELVM v, const std::string& message);

// "file:line:column: message" of the last compile error; empty when none. Taking it clears it.
std::string TakeCompileErrorPlace(HSQUIRRELVM v);

}  // namespace Sqrat
