#pragma once

#include "app/script/bind/Function.h"

#include <squirrel.h>

#include <string>

// Runs a snippet on a machine with the root table as `this`: ok and the result as text, or the
// error text.
struct ScriptResult {
    bool ok = false;
    std::string text;
};

inline ScriptResult RunScript(HSQUIRRELVM v, const std::string& source)
{
    ScriptResult result;
    const SQInteger top = sq_gettop(v);
    if (SQ_SUCCEEDED(sq_compilebuffer(v, source.c_str(), static_cast<SQInteger>(source.size()), "test", SQTrue))) {
        sq_pushroottable(v);
        if (SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQTrue))) {
            result.ok = true;
            if (SQ_SUCCEEDED(sq_tostring(v, -1))) {
                const SQChar* text = nullptr;
                sq_getstring(v, -1, &text);
                result.text = text ? text : "";
            }
            sq_settop(v, top);
            return result;
        }
    }
    result.text = Sqrat::LastErrorText(v);
    sq_settop(v, top);
    return result;
}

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
