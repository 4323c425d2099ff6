#pragma once

#include "core/script/bind/Function.h"

#include <squirrel.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

// Outcome of running a snippet: ok and the result as text, or the error text.
struct ScriptResult {
    bool ok = false;
    std::string text;
};

// Runs source as a function body on v with the root table as `this`.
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

// A bare script machine for binding tests.
class BareMachine {
public:
    using Result = ScriptResult;

    BareMachine() : vm_(sq_open(1024)) {}
    ~BareMachine() { sq_close(vm_); }
    BareMachine(const BareMachine&) = delete;
    BareMachine& operator=(const BareMachine&) = delete;

    HSQUIRRELVM vm() const { return vm_; }
    Result Run(const std::string& source) const { return RunScript(vm_, source); }

private:
    HSQUIRRELVM vm_;
};

// One snippet and what running it gives.
struct ScriptCase {
    const char* source;
    bool ok;
    const char* text;
};

inline void ExpectCases(HSQUIRRELVM v, std::initializer_list<ScriptCase> cases)
{
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.source);
        const ScriptResult result = RunScript(v, c.source);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.text, c.text);
    }
}
