#pragma once

#include "core/script/bind/MachineData.h"
#include "core/script/bind/Sqrat.h"
#include "zan/core/libzan/ScriptAPI.h"

#include <squirrel.h>

#include <string>

namespace Zan::Testing {

// A machine with a root host bound to its "libzan" table; the host is cleared before the
// machine closes, as shutdown does.
class HostMachine {
public:
    HostMachine() : vm_(sq_open(1024))
    {
        Sqrat::detail::MachineData::Get(vm_);
        host_.InitializeByName(vm_, "libzan");
    }
    ~HostMachine()
    {
        host_.Clear();
        sq_close(vm_);
        host_.Finalize();
    }
    HSQUIRRELVM Vm() const { return vm_; }
    Zan::ScriptAPI& Host() { return host_; }

    // Runs source; the error text, empty when it ran.
    std::string Run(const std::string& source)
    {
        const SQInteger top = sq_gettop(vm_);
        std::string error;
        if (SQ_FAILED(sq_compilebuffer(vm_, source.c_str(), static_cast<SQInteger>(source.size()), "test", SQTrue))) {
            error = "compile";
        } else {
            sq_pushroottable(vm_);
            if (SQ_FAILED(sq_call(vm_, 1, SQFalse, SQFalse))) {
                sq_getlasterror(vm_);
                const SQChar* text = nullptr;
                error = SQ_SUCCEEDED(sq_getstring(vm_, -1, &text)) ? text : "error";
            }
        }
        sq_settop(vm_, top);
        return error;
    }
    template <class T>
    T Get(const char* name)
    {
        T value{};
        Sqrat::RootTable(vm_).GetValue(name, value);
        return value;
    }

private:
    HSQUIRRELVM vm_;
    Zan::ScriptAPI host_;
};

}  // namespace Zan::Testing
