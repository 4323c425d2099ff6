// The lines the shader preprocessor hands the assembler, with the numbers its messages use.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/d3d9/ShaderPreprocessor.h"

namespace Host::Testing {
namespace {

// One source and the lines Preprocess must give back, in order, each with its number and text;
// name labels the case in failure output.
struct Kept {
    const char* name;
    const char* source;
    std::vector<ShaderPreprocessor::Line> lines;
};

const Kept kKept[] = {
    {"comments and blank lines go, numbers stay", "ps_2_0 ; version\n\n// note\n mov oC0, c0 /* here */\n",
     {{1, "ps_2_0"}, {4, "mov oC0, c0"}}},
    {"a spliced line is one line under its first number", "ps_2_0\r\n mov oC0,\\\r\n c0\r\n mov r0, c1\n",
     {{1, "ps_2_0"}, {2, "mov oC0, c0"}, {4, "mov r0, c1"}}},
    {"numbers and swizzles are no macro names", "#define e 9\n#define x 8\n def c0, 1.5e-3, 0x1e, .5e+2, e\n",
     {{3, "def c0, 1.5e-3, 0x1e, .5e+2, 9"}}},
    {"a component name is a name like any other", "#define w x\n mov r0.w, c0.w\n", {{2, "mov r0.x, c0.x"}}},
    {"arguments are expanded before they are put in", "#define A c1\n#define F(a) mov r0, a\n F(A)\n",
     {{3, "mov r0, c1"}}},
    {"an operand of ## is put in as written", "#define A 1\n#define R(n) r##n\n#define S(n) R(n)\n R(A) S(A)\n",
     {{4, "rA r1"}}},
    {"# makes a quoted text", "#define Q(a) #a\n Q(mov  r0  \"c\\d\")\n", {{2, "\"mov r0 \\\"c\\\\d\\\"\""}}},
    {"a name left at the end takes the parenthesis after it", "#define F(a) a*G\n#define G(a) F(a)\n F(2)(9)\n",
     {{3, "2*9*G"}}},
    {"a macro does not expand inside itself", "#define A B A\n#define B A\n A\n", {{3, "A A"}}},
    {"a function-like name without a parenthesis stays", "#define F(a) a\n mov F, c0\n", {{2, "mov F, c0"}}},
    {"tokens a macro joins stay apart", "#define R r\n#define F(a) a\n F(R)0 R1\n", {{3, "r 0 R1"}}},
    {"empty and variadic arguments", "#define V(a, ...) a|__VA_ARGS__|\n#define E(a) <a>\n V(1) V(1, 2, 3) E()\n",
     {{3, "1|| 1|2, 3| <>"}}},
    {"#undef forgets", "#define A 1\n#undef A\n A\n", {{3, "A"}}},
    {"#elif is read only when no branch was kept", "#if 1\n one\n#elif 1 / 0\n two\n#else\n three\n#endif\n",
     {{2, "one"}}},
    {"&& and ?: read only the side they take", "#if 0 && 1 / 0 || (1 ? 2 : 1 % 0) == 2\n yes\n#endif\n",
     {{2, "yes"}}},
    {"operators, bases and suffixes", "#if (0x10 + 010 + 8u) == 32 && -1 < 0 && (~0 & 3) == 3 && (1 << 4 >> 2) == 4\n"
                                      " yes\n#endif\n",
     {{2, "yes"}}},
    {"a name left in a condition counts as 0", "#if UNKNOWN || defined UNKNOWN\n no\n#else\n yes\n#endif\n",
     {{4, "yes"}}},
    {"#line numbers the next line", "one\n#line 10\ntwo\n\nthree\n", {{1, "one"}, {10, "two"}, {12, "three"}}},
    {"#pragma and the null directive are passed over", "#pragma anything at all\n#\n kept\n", {{3, "kept"}}},
    {"character constants are chars", "#if 'A' == 65 && '\\n' == 10 && '\\x41' == 'A' && '\\101' == 65 && "
                                      "'\\'' == 39 && '\\xFF' == -1 && 'ab' == 0x6162\n yes\n#endif\n",
     {{2, "yes"}}},
    {"__LINE__ is the line it stands on", "#if __LINE__ == 1 && defined __LINE__\n a __LINE__\n#endif\n"
                                          "#define L __LINE__\n#line 40\n L\n#ifdef __LINE__\n b\n#endif\n",
     {{2, "a 2"}, {40, "40"}, {42, "b"}}},
};

// Every case must be accepted and give exactly the expected lines, the same count and each number
// and text equal.
TEST(ShaderPreprocessorTest, KeepsTheLinesOfTheGroupsTakenWithMacrosExpanded)
{
    for (const Kept& c : kKept) {
        // Ties each failure below to the case's name, as the loop runs all cases in one test.
        SCOPED_TRACE(c.name);
        std::vector<ShaderPreprocessor::Line> lines;
        std::string error;
        // A failed ASSERT returns from the whole test, so a refused source also skips the cases
        // after it; the message is the preprocessor's error.
        ASSERT_TRUE(ShaderPreprocessor::Preprocess(c.source, lines, error)) << error;
        // Checked before the loop, so indexing c.lines by the size of lines stays in range.
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].number, c.lines[i].number) << i;
            EXPECT_EQ(lines[i].text, c.lines[i].text) << i;
        }
    }
}

// The source is refused with a message that starts with said.
void ExpectRefused(const std::string& source, const char* said)
{
    std::vector<ShaderPreprocessor::Line> lines;
    std::string error;
    EXPECT_FALSE(ShaderPreprocessor::Preprocess(source, lines, error));
    // rfind with position 0 can only match at the start, so it gives 0 when error begins with said
    // and npos otherwise.
    EXPECT_EQ(error.rfind(said, 0), 0u) << error;
}

// What a source can make the preprocessor do is bounded: each of these is refused quickly.
TEST(ShaderPreprocessorTest, RefusesWorkOutOfAllProportionToTheSource)
{
    std::string doubling;
    for (int i = 1; i <= 40; ++i) {
        doubling += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + " M" + std::to_string(i - 1) + "\n";
    }
    std::string discarded = "#define E(a)\n#define D0(a) E(a a)\n";
    for (int i = 1; i <= 40; ++i) {
        discarded += "#define D" + std::to_string(i) + "(a) D" + std::to_string(i - 1) + "(a a)\n";
    }
    // Wraps inside in times calls, so nest("F", 2, "1") is "F(F(1))".
    const auto nest = [](const std::string& open, int times, const std::string& inside) {
        std::string text;
        for (int i = 0; i < times; ++i) {
            text += open + "(";
        }
        return text + inside + std::string(static_cast<std::size_t>(times), ')');
    };
    const struct {
        const char* name;
        std::string source;
        const char* said;
    } cases[] = {
        {"a name pasted to itself forty times", "#define P(a) a##a\n#define Q(a) P(a)\n" + nest("Q", 40, "x") + "\n",
         "line 3: ## makes a token longer than 1 MiB"},
        {"a text quoted forty times", "#define S(a) #a\n#define T(a) S(a)\n" + nest("T", 40, "x") + "\n",
         "line 3: # makes a token longer than 1 MiB"},
        {"a long name twice", "#define X " + std::string(600000, 'x') + "\n#define D X X\n D\n",
         "line 3: the source passes 1 MiB"},
        {"a macro that doubles forty times", doubling + " M40\n", "line 41: the macros"},
        {"arguments that double and are dropped", discarded + " D40(x)\n", "line 43: the macros"},
        {"arguments nested 200 deep", "#define F(a) a\n" + nest("F", 200, "1") + "\n",
         "line 2: macros nest more than 64 deep"},
        {"parentheses nested deeper than 256", "#if " + std::string(300, '(') + "1" + std::string(300, ')') + "\n#endif\n",
         "line 1: #if nests more than 256 deep"},
        {"conditional operators nested deeper than 256", "#if " + [] {
             // Builds "1 ? 1 ? ... 1 : 0 : 0" with 300 conditional operators, each one nested
             // inside the one before.
             std::string text;
             for (int i = 0; i < 300; ++i) {
                 text += "1 ? ";
             }
             text += "1";
             for (int i = 0; i < 300; ++i) {
                 text += " : 0";
             }
             return text;
         }() + "\n#endif\n",
         "line 1: #if nests more than 256 deep"},
        {"a line number past the largest", "#line 2147483647\none\ntwo\n", "line numbers pass 2147483647"},
        {"a source over 1 MiB", std::string((1 << 20) + 1, '\n'), "the source is longer than 1 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the start of the message is checked, so wording after the said prefix may change
        // freely.
        ExpectRefused(c.source, c.said);
    }
}

// Each bound takes a source at its said value and refuses one a step past it, saying what it
// counts at the line that passes it.
TEST(ShaderPreprocessorTest, EachBoundTakesItsSaidValueAndRefusesOneMore)
{
    // Gives text repeated times times, and an empty string for zero.
    const auto repeat = [](const std::string& text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) {
            out += text;
        }
        return out;
    };
    const struct {
        const char* name;
        int bound;
        std::function<std::string(int)> source;
        const char* said;
    } cases[] = {
        {"parentheses in #if", 256,
         [&](int n) { return "#if " + repeat("(", n) + "1" + repeat(")", n) + "\n#endif\n"; },
         "line 1: #if nests more than 256 deep (parentheses, unary operators and ?: count once each)"},
        {"unary minus signs in #if", 256, [&](int n) { return "#if " + repeat("-", n) + "1\n#endif\n"; },
         "line 1: #if nests more than 256 deep"},
        {"conditional operators in #if", 256,
         [&](int n) { return "#if " + repeat("1 ? ", n) + "1" + repeat(" : 0", n) + "\n#endif\n"; },
         "line 1: #if nests more than 256 deep"},
        {"nested #if groups", 64,
         [&](int n) { return repeat("#if 1\n", n) + " kept\n" + repeat("#endif\n", n); },
         "line 65: #if groups nest more than 64 deep"},
        {"nested #ifdef groups left out", 64,
         [&](int n) { return "#if 0\n" + repeat("#ifdef A\n", n - 1) + repeat("#endif\n", n); },
         "line 65: #if groups nest more than 64 deep"},
        {"macro invocations nested in arguments", 64,
         [&](int n) { return "#define F(a) a\n" + repeat("F(", n) + "1" + repeat(")", n) + "\n"; },
         "line 2: macros nest more than 64 deep"},
        {"invocations nested in an argument that is dropped", 64,
         [&](int n) { return "#define F(a) a\n#define D(a)\nD(" + repeat("F(", n - 1) + repeat(")", n - 1) + ")\n"; },
         "line 3: macros nest more than 64 deep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ShaderPreprocessor::Line> lines;
        std::string error;
        // At the bound itself the source must pass; this shows the limit is inclusive.
        EXPECT_TRUE(ShaderPreprocessor::Preprocess(c.source(c.bound), lines, error)) << error;
        // One step past the bound must be refused, at the line the message names.
        ExpectRefused(c.source(c.bound + 1), c.said);
    }
}

// Nesting far past a bound is refused where the bound lies, at the line that passes it.
TEST(ShaderPreprocessorTest, RefusesNestingFarPastItsBoundAtItsLine)
{
    std::string nested = "#define F(x) x\n";
    for (int i = 0; i < 100000; ++i) {
        nested += "F(";
    }
    nested += "1" + std::string(100000, ')') + "\n";
    std::string groups;
    for (int i = 0; i < 300; ++i) {
        groups += "#if 1\n";
    }
    const struct {
        const char* name;
        std::string source;
        const char* said;
    } cases[] = {
        {"arguments nested 100,000 deep", nested, "line 2: macros nest more than 64 deep"},
        {"300 nested groups", groups, "line 65: #if groups nest more than 64 deep"},
        {"a block comment left open", "one\ntwo /* three\nfour\n", "line 2: a comment /* is not closed"},
        {"a block comment left open after #line", "#line 10\none\n/*\n", "line 11: a comment /* is not closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefused(c.source, c.said);
    }
}

}  // namespace
}  // namespace Host::Testing
