// Source nested deeper than the compiling thread's stack can follow is a compile error, whatever
// stack the thread was given, and source within it compiles as before.
#include "core/script/CompilerStackLimit.h"

#include "tests/core/script/ScriptRunner.h"
#include "tests/core/script/ThreadWithStack.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

struct Nesting {
    const char* name;
    const char* before;
    const char* open;
    const char* middle;
    const char* close;
};

const Nesting kNestings[] = {
    {"parentheses", "return ", "(", "1", ")"},
    {"unary_minus", "return ", "- ", "1", ""},
    {"functions", "return ", "function() { return ", "1", "; }()"},
    {"blocks", "", "{ ", "return 1;", " }"},
    {"ifs", "", "if (1) ", "return 1;", ""},
};

std::string Nested(const Nesting& nesting, int depth)
{
    std::string source = nesting.before;
    for (int i = 0; i < depth; ++i)
        source += nesting.open;
    source += nesting.middle;
    for (int i = 0; i < depth; ++i)
        source += nesting.close;
    return source;
}

class CompilerStackLimitTest : public testing::TestWithParam<Nesting> {};

TEST_P(CompilerStackLimitTest, TooDeepIsACompileErrorOnEveryStack)
{
    ASSERT_TRUE(Orrery::CompilerStackLimitActive());
    const Nesting& nesting = GetParam();
    for (const std::size_t stack : {std::size_t{512} << 10, std::size_t{1} << 20, std::size_t{8} << 20}) {
        OnThreadWithStack(stack, [&] {
            ScopedMachine machine;
            const ScriptResult deep = machine.Run(Nested(nesting, 100000));
            EXPECT_FALSE(deep.ok) << stack;
            EXPECT_NE(deep.text.find("source nested too deep"), std::string::npos) << stack << ": " << deep.text;
            // Forty levels fit in the stack any thread is given, under the sanitizers too.
            const ScriptResult shallow = machine.Run(Nested(nesting, 40));
            EXPECT_TRUE(shallow.ok) << stack << ": " << shallow.text;
            EXPECT_EQ(shallow.text, "1") << stack;
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, CompilerStackLimitTest, testing::ValuesIn(kNestings),
                         [](const testing::TestParamInfo<Nesting>& info) { return std::string(info.param.name); });

}  // namespace
