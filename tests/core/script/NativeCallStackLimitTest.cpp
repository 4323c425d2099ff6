// Scripts that make the program recurse on the native stack (threads running threads, calls from
// native code back into scripts, and the two mixed) end in a script error when the thread's stack
// runs short, whatever stack the thread was given; shallow nesting runs as before.
#include "core/script/NativeCallStackLimit.h"

#include "core/script/ScriptHost.h"
#include "core/script/bind/Sqrat.h"
#include "tests/core/script/ScriptRunner.h"
#include "tests/core/script/ThreadWithStack.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

struct NestingShape {
    const char* name;
    const char* script;  // "DEPTH" stands for the depth; answers "bottom" once it reaches the end
    int deep;            // more levels than any thread's stack holds
};

// Each level of these recursed on the native stack; a chain of threads is not stopped by the
// library's count of native calls, which each thread keeps for itself.
const NestingShape kShapes[] = {
    {"thread_call", "local g; g = function(n) { if (n > 0) return newthread(g).call(n - 1); return \"bottom\"; }; return g(DEPTH)",
     100000},
    {"engine_thread_call",
     "local g; g = function(n) { if (n > 0) return NewThread(g, 16).call(n - 1); return \"bottom\"; }; return g(DEPTH)",
     100000},
    {"thread_wakeup",
     "local threads = []; local g = function(i) { suspend(0); return i + 1 < threads.len() ? threads[i + 1].wakeup() : \"bottom\"; }; "
     "for (local i = 0; i < DEPTH; i++) { local t = newthread(g); t.call(i); threads.append(t); } return threads[0].wakeup()",
     20000},
    {"thread_wakeupthrow",
     "local threads = []; local g = function(i) { try { suspend(0); } catch (e) { "
     "return i + 1 < threads.len() ? threads[i + 1].wakeupthrow(\"on\") : \"bottom\"; } }; "
     "for (local i = 0; i < DEPTH; i++) { local t = newthread(g); t.call(i); threads.append(t); } "
     "return threads[0].wakeupthrow(\"on\")",
     20000},
    {"sort_comparator_running_a_thread",
     "local g; g = function(n) { if (n == 0) return \"bottom\"; local r; "
     "[1, 2].sort(function(a, b) { r = newthread(g).call(n - 1); return 0; }); return r; }; return g(DEPTH)",
     100000},
    {"metamethod_running_a_thread",
     "class C { function _get(k) { return ::newthread(::g).call(k - 1); } } "
     "::g <- function(n) { if (n == 0) return \"bottom\"; return C()[n]; }; return g(DEPTH)",
     100000},
    {"thread_running_callbacks",
     "local g; local f; f = function(n, k) { if (k == 0) return newthread(g).call(n - 1); local r; "
     "[1].apply(function(a) { r = f(n, k - 1); return a; }); return r; }; "
     "g = function(n) { if (n == 0) return \"bottom\"; return f(n, 30); }; return g(DEPTH)",
     100000},
};

std::string WithDepth(std::string script, int depth)
{
    const std::string::size_type at = script.find("DEPTH");
    script.replace(at, 5, std::to_string(depth));
    return script;
}

class NativeCallNesting : public testing::TestWithParam<NestingShape> {};

TEST_P(NativeCallNesting, TooDeepIsAScriptErrorOnEveryStack)
{
    ASSERT_TRUE(Orrery::NativeCallStackLimitActive());
    const NestingShape& shape = GetParam();
    for (const std::size_t stack : {std::size_t{384} << 10, std::size_t{1} << 20, std::size_t{8} << 20}) {
        OnThreadWithStack(stack, [&] {
            ScopedMachine machine;
            Sqrat::RootTable(machine.vm()).SquirrelFunc("NewThread", &Orrery::NewThread);
            const ScriptResult deep = machine.Run(WithDepth(shape.script, shape.deep));
            EXPECT_FALSE(deep.ok) << stack << ": " << deep.text;
            EXPECT_NE(deep.text.find("nested too deep for the native stack"), std::string::npos) << stack << ": " << deep.text;
            const ScriptResult shallow = machine.Run(WithDepth(shape.script, 5));
            EXPECT_TRUE(shallow.ok) << stack << ": " << shallow.text;
            EXPECT_EQ(shallow.text, "bottom") << stack;
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, NativeCallNesting, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<NestingShape>& info) { return std::string(info.param.name); });

}  // namespace
