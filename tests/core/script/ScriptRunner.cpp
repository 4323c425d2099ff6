#include "tests/app/script/ScriptRunner.h"

#include "app/script/ScriptHost.h"

ScopedMachine::ScopedMachine() : vm_(Orrery::CreateScriptVM()) {}

ScopedMachine::~ScopedMachine()
{
    sq_close(vm_);
}
