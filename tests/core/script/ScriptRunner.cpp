/*
 * Opens a CreateScriptVM machine and closes it on destruction.
 */
#include "tests/core/script/ScriptRunner.h"

#include "core/script/ScriptHost.h"

ScopedMachine::ScopedMachine() : vm_(Orrery::CreateScriptVM()) {}

ScopedMachine::~ScopedMachine()
{
    sq_close(vm_);
}
