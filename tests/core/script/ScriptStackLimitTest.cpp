// Runaway recursion in a script ends in the script error "stack overflow" instead of growing the
// machine's stack until memory runs out.
#include "core/script/ScriptStackLimit.h"

#include "core/script/bind/Function.h"
#include "tests/core/script/ScriptRunner.h"

#include <gtest/gtest.h>
#include <squirrel.h>

#include <string>

namespace {

// Each case recurses without end; should the limit not hold, the recursion stops by itself
// after far more frames than the limit allows, at a few hundred megabytes.
struct RunawayCase {
    const char* name;
    const char* source;
};

class ScriptStackLimitTest : public ::testing::TestWithParam<RunawayCase> {};

TEST_P(ScriptStackLimitTest, RunawayRecursionIsAStackOverflowError)
{
    ASSERT_TRUE(Orrery::ScriptStackLimitActive());
    ScopedMachine machine;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The machine grows its stack a few slots at a time, and under AddressSanitizer or
    // ThreadSanitizer every growth copies the whole stack: reaching the limit that way takes
    // many minutes (more than 15 under ThreadSanitizer). A fresh
    // machine (no captured locals to move yet) is given room up to the limit at once; the same
    // frame entry still has to refuse the frame that passes it.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_reservestack(machine.vm(), Orrery::kMaxScriptStackSlots + 1024)));
#endif
    const std::string define = std::string(GetParam().source) + "\n";
    ASSERT_TRUE(machine.Run(define + "return 0;").ok);
    // Caught by the script like any other error...
    EXPECT_EQ(machine.Run("try { Runaway(0); } catch (e) { return e; } return \"no limit\";").text, "stack overflow");
    // ...or failing the call that started it.
    const ScriptResult uncaught = machine.Run("return Runaway(0);");
    EXPECT_FALSE(uncaught.ok);
    EXPECT_EQ(uncaught.text, "stack overflow");
    // The machine goes on working.
    EXPECT_EQ(machine.Run("return Runaway.tostring().len() > 0;").text, "true");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptStackLimitTest,
    ::testing::Values(
        RunawayCase{"plain", "function Runaway(n) { if (n > 3000000) return \"no limit\"; return 1 + Runaway(n + 1); }"},
        RunawayCase{"many_locals",
                    "function Runaway(n) { local a = n, b = n, c = n, d = n, e = n, f = n, g = n, h = n;\n"
                    "  if (n > 1000000) return \"no limit\"; return a + Runaway(n + 1); }"},
        RunawayCase{"mutual", "function Ping(n) { if (n > 3000000) return \"no limit\"; return 1 + Pong(n + 1); }\n"
                              "function Pong(n) { return 1 + Ping(n + 1); }\n"
                              "function Runaway(n) { return Ping(n); }"}),
    [](const ::testing::TestParamInfo<RunawayCase>& info) { return std::string(info.param.name); });

TEST(ScriptStackLimit, DeepButFiniteRecursionStillRuns)
{
    ScopedMachine machine;
    EXPECT_EQ(machine.Run("function Depth(n) { return n == 0 ? 0 : 1 + Depth(n - 1); } return Depth(20000);").text,
              "20000");
}

}  // namespace
