#pragma once

#include "core/script/bind/Object.h"

#include <squirrel.h>

#include <string>

namespace Orrery {

// A machine with an initial stack of 1024 slots plus 0x7FFF reserved, the standard libraries
// (io, blob, math, string, system), and no print, error or compiler-error handler and no debug
// information: script output and error messages go nowhere.
HSQUIRRELVM CreateScriptVM();

// Runs a script file from the package archives (source text, or this build's bytecode when it
// starts with 0xFA 0xFA) with `this` = environment, or the root table when it is null. False when
// the file is missing or loading, compiling or running it fails.
bool CompileFile(HSQUIRRELVM v, const char* path, const Sqrat::Object& environment);

// Root function NewThread(function, stack size): a coroutine sharing the caller's foreign
// pointers, with the function on its stack.
SQInteger NewThread(HSQUIRRELVM v);

// Root function ShowCallStack(): prints the call-stack report to standard output.
SQInteger ShowCallStack(HSQUIRRELVM v);

// Appends the report built from the root table's debug_call_stack_file, debug_call_stack_name
// and debug_call_stack_line arrays, which the scripts keep.
void BuildCallStackReport(HSQUIRRELVM v, std::string& output);

}  // namespace Orrery
