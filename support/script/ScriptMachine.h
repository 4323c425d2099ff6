#pragma once

// A bare script machine for tests and benchmarks: runs source text with the root table as `this`
// and answers the error text of a failed run ("" when it ran). Machines that bind classes add
// their binding data on top (Sqrat::detail::MachineData::Get(Vm())); this one adds nothing.

#include "core/script/bind/MachineData.h"
#include "core/script/bind/Sqrat.h"

#include <squirrel.h>

#include <string>

namespace Testing {

class ScriptMachine {
public:
    ScriptMachine() : vm_(sq_open(1024)) {}
    ~ScriptMachine() { Close(); }
    ScriptMachine(const ScriptMachine&) = delete;
    ScriptMachine& operator=(const ScriptMachine&) = delete;

    HSQUIRRELVM Vm() const { return vm_; }
    void Close()
    {
        if (vm_) {
            sq_close(vm_);
            vm_ = nullptr;
        }
    }
    void Collect() { sq_collectgarbage(vm_); }

    // "" when the text compiled and ran; "compile error" when it did not compile; otherwise the
    // error it raised, as text.
    std::string Run(const std::string& source)
    {
        const SQInteger top = sq_gettop(vm_);
        std::string error;
        if (SQ_FAILED(sq_compilebuffer(vm_, source.c_str(), static_cast<SQInteger>(source.size()), "test", SQTrue))) {
            error = "compile error";
        } else {
            sq_pushroottable(vm_);
            if (SQ_FAILED(sq_call(vm_, 1, SQFalse, SQFalse))) {
                error = LastError();
            }
        }
        sq_settop(vm_, top);
        return error;
    }

    // The value of a root-table slot as text (integers, floats, bools and strings).
    std::string Root(const char* name)
    {
        const SQInteger top = sq_gettop(vm_);
        sq_pushroottable(vm_);
        sq_pushstring(vm_, name, -1);
        std::string text = "<missing>";
        if (SQ_SUCCEEDED(sq_get(vm_, -2)) && SQ_SUCCEEDED(sq_tostring(vm_, -1))) {
            const SQChar* value = nullptr;
            sq_getstring(vm_, -1, &value);
            text = value ? value : "";
        }
        sq_settop(vm_, top);
        return text;
    }

    // The value of a root-table slot, or T{} when it is missing or of another type.
    template <class T>
    T Get(const char* name)
    {
        T value{};
        Sqrat::RootTable(vm_).GetValue(name, value);
        return value;
    }

private:
    std::string LastError()
    {
        sq_getlasterror(vm_);
        const SQChar* text = nullptr;
        std::string error = "error";
        if (SQ_SUCCEEDED(sq_tostring(vm_, -1)) && SQ_SUCCEEDED(sq_getstring(vm_, -1, &text)) && text) {
            error = text;
        }
        return error;
    }

    HSQUIRRELVM vm_;
};

// A script machine whose binding data exists from the start, as the host's machine has it.
class BindingMachine : public ScriptMachine {
public:
    BindingMachine() { Sqrat::detail::MachineData::Get(Vm()); }
};

}  // namespace Testing
