#pragma once

#include "app/script/bind/Function.h"

#include <squirrel.h>

#include <string>

// A bare script machine for binding tests, with a helper that runs a snippet.
class BareMachine {
public:
    BareMachine() : vm_(sq_open(1024)) {}
    ~BareMachine()
    {
        if (vm_)
            sq_close(vm_);
    }
    BareMachine(const BareMachine&) = delete;
    BareMachine& operator=(const BareMachine&) = delete;

    HSQUIRRELVM vm() const { return vm_; }
    void Close()
    {
        sq_close(vm_);
        vm_ = nullptr;
    }

    struct Result {
        bool ok = false;
        std::string text;  // the value as text, or the error text
    };

    // Runs `source` as a function body with the root table as `this`.
    Result Run(const std::string& source)
    {
        Result result;
        const SQInteger top = sq_gettop(vm_);
        if (SQ_FAILED(sq_compilebuffer(vm_, source.c_str(), static_cast<SQInteger>(source.size()), "test", SQTrue))) {
            result.text = Sqrat::LastErrorText(vm_);
            sq_settop(vm_, top);
            return result;
        }
        sq_pushroottable(vm_);
        if (SQ_FAILED(sq_call(vm_, 1, SQTrue, SQTrue))) {
            result.text = Sqrat::LastErrorText(vm_);
            sq_settop(vm_, top);
            return result;
        }
        result.ok = true;
        if (SQ_SUCCEEDED(sq_tostring(vm_, -1))) {
            const SQChar* text = nullptr;
            sq_getstring(vm_, -1, &text);
            result.text = text ? text : "";
        }
        sq_settop(vm_, top);
        return result;
    }

private:
    HSQUIRRELVM vm_;
};
