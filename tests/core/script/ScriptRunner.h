#pragma once

#include "tests/core/script/bind/BareMachine.h"

#include <squirrel.h>

#include <string>

// A machine made by CreateScriptVM, closed at the end of the scope.
class ScopedMachine {
public:
    ScopedMachine();
    ~ScopedMachine();
    ScopedMachine(const ScopedMachine&) = delete;
    ScopedMachine& operator=(const ScopedMachine&) = delete;
    HSQUIRRELVM vm() const { return vm_; }
    ScriptResult Run(const std::string& source) const { return RunScript(vm_, source); }

private:
    HSQUIRRELVM vm_;
};
