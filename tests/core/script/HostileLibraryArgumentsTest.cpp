// Hostile levels, texts and patterns given to every thread method and every regexp method: each
// call answers about what it was given or raises a script error naming the call, and the machine
// goes on.
#include "core/script/CompiledRegexp.h"
#include "core/script/StandardLibraryGuards.h"

#include "tests/core/script/ScriptRunner.h"
#include "tests/core/script/ThreadWithStack.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

struct ThreadState {
    const char* name;
    const char* made;  // statements leaving the thread in t; "CALL" stands for the call tried on it
};

// A thread never started, suspended, ended, and one asking about itself while it runs.
const ThreadState kThreadStates[] = {
    {"never_started", "local t = newthread(function() { suspend(1); }); return CALL"},
    {"suspended", "local t = newthread(function() { suspend(1); }); t.call(); return CALL"},
    {"ended", "local t = newthread(function() { return 1; }); t.call(); return CALL"},
    {"running", "local t; t = newthread(function() { return CALL; }); return t.call()"},
};

std::string OnThread(const ThreadState& state, const std::string& call)
{
    std::string script = state.made;
    script.replace(script.find("CALL"), 4, call);
    return script;
}

struct Level {
    const char* level;
    const char* answer;  // what the script gets: the error, or "null"
};

const Level kHostileLevels[] = {
    {"-1", "thread.getstackinfos: level -1 is negative"},
    {"-100", "thread.getstackinfos: level -100 is negative"},
    {"-100000", "thread.getstackinfos: level -100000 is negative"},
    {"-100000000", "thread.getstackinfos: level -100000000 is negative"},
    {"-2147483648", "thread.getstackinfos: level -2147483648 is negative"},
    {"-0.5", "thread.getstackinfos: level -0.5 is negative"},
    {"-1e30", "thread.getstackinfos: level -1e+30 is negative"},
    // The library turned a float beyond the integers into a negative level.
    {"1e30", "null"},
    {"0x7fffffffffffffff", "null"},
    {"1000", "null"},
    {"null", "parameter 1 has an invalid type 'null' ; expected: 'integer|float'"},
    {"\"x\"", "parameter 1 has an invalid type 'string' ; expected: 'integer|float'"},
    {"{}", "parameter 1 has an invalid type 'table' ; expected: 'integer|float'"},
};

class ThreadStackInfos : public testing::TestWithParam<ThreadState> {};

TEST_P(ThreadStackInfos, HostileLevelsAreRefusedOrAnswerNull)
{
    ScopedMachine machine;
    for (const Level& level : kHostileLevels) {
        const std::string script =
            OnThread(GetParam(), std::string("(function() { local r = t.getstackinfos(") + level.level +
                                     "); return r == null ? \"null\" : r.func; })()");
        const ScriptResult result = machine.Run(script);
        EXPECT_EQ(result.text, level.answer) << script;
    }
    EXPECT_EQ(machine.Run("return 6 * 7").text, "42");
}

// Every thread method in every state answers or raises; none ends the program.
TEST_P(ThreadStackInfos, EveryMethodAnswersOrRaises)
{
    ScopedMachine machine;
    for (const char* call : {"t.call()", "t.call(1, 2)", "t.wakeup()", "t.wakeup(1)", "t.wakeupthrow(\"x\")",
                             "t.wakeupthrow(\"x\", false)", "t.getstatus()", "t.getstackinfos(0)",
                             "t.getstackinfos(1)", "t.tostring()", "t.weakref()"}) {
        const std::string script = OnThread(GetParam(), std::string("(function() { local r = ") + call + "; return 0; })()");
        const ScriptResult result = machine.Run(script);
        EXPECT_TRUE(result.ok || !result.text.empty()) << script;
    }
    EXPECT_EQ(machine.Run("return 6 * 7").text, "42");
}

INSTANTIATE_TEST_SUITE_P(States, ThreadStackInfos, testing::ValuesIn(kThreadStates),
                         [](const testing::TestParamInfo<ThreadState>& info) { return std::string(info.param.name); });

struct RegexpCall {
    const char* name;
    const char* call;  // a regexp method; "TEXT" stands for the text
};

const RegexpCall kRegexpCalls[] = {
    {"match", "match(TEXT)"},
    {"search", "search(TEXT)"},
    {"search_from_start", "search(TEXT, 0)"},
    {"capture", "capture(TEXT)"},
    {"capture_from_start", "capture(TEXT, 0)"},
};

class RegexpText : public testing::TestWithParam<RegexpCall> {};

// A text with a NUL inside, wherever it is, was read as the text up to the NUL.
TEST_P(RegexpText, WithANulInsideIsRefused)
{
    ScopedMachine machine;
    const RegexpCall& call = GetParam();
    const std::string method = std::string(call.call).substr(0, std::string(call.call).find('('));
    for (const char* text : {"\"\\x00\"", "\"a\\x00\"", "\"\\x00b\"", "\"a\\x00b\"", "\"ab\\x00\\x00\""}) {
        std::string script = std::string("return regexp(\"b\").") + call.call;
        script.replace(script.find("TEXT"), 4, text);
        EXPECT_EQ(machine.Run(script).text, "regexp." + method + ": the text holds a NUL byte") << script;
    }
    std::string clean = std::string("local r = regexp(\"b\").") + call.call + "; return r == null ? \"null\" : typeof r";
    clean.replace(clean.find("TEXT"), 4, "\"ab\"");
    EXPECT_TRUE(machine.Run(clean).ok) << clean;
}

INSTANTIATE_TEST_SUITE_P(Calls, RegexpText, testing::ValuesIn(kRegexpCalls),
                         [](const testing::TestParamInfo<RegexpCall>& info) { return std::string(info.param.name); });

// A pattern ending in a lone backslash was compiled on from the bytes after the string (some
// lengths "letter expected", others a regexp with groups the pattern never had); an escaped
// backslash at the end is a backslash.
TEST(RegexpPattern, EndingInALoneBackslashIsRefusedWhateverItsLength)
{
    ScopedMachine machine;
    for (const char* prefix : {"a", ".", "(a)", "[a]"}) {
        std::string body;
        for (int length = 1; length <= 400; ++length) {
            body += prefix;
            const std::string lone = "return regexp(\"" + body + "\\\\\")";
            EXPECT_EQ(machine.Run(lone).text, "regexp: the pattern ends in a lone backslash") << lone;
            const std::string three = "return regexp(\"" + body + "\\\\\\\\\\\\\")";
            EXPECT_EQ(machine.Run(three).text, "regexp: the pattern ends in a lone backslash") << three;
        }
        const std::string escaped = "local r = regexp(\"" + body + "\\\\\\\\\"); return r.subexpcount() + \":\" + r.search(\"" +
                                    body + "\\\\\") + \":\" + regexp(\"x\\\\\\\\\").match(\"x\\\\\")";
        const ScriptResult result = machine.Run(escaped);
        EXPECT_TRUE(result.ok) << escaped << ": " << result.text;
    }
}

struct PatternShape {
    const char* name;
    const char* piece;  // repeated to the longest pattern regexp takes
};

const PatternShape kPatternShapes[] = {
    {"letters", "a"}, {"dots", "."}, {"anchors", "^$"}, {"empty_groups", "()"}, {"groups", "(a)"},
    {"greedy", "a+"}, {"alternatives", "a|"}, {"classes", "[a]"}, {"open_parentheses", "("},
};

std::string Repeated(const std::string& piece, std::size_t bytes)
{
    std::string pattern;
    while (pattern.size() + piece.size() <= bytes)
        pattern += piece;
    return pattern;
}

// Compiles source on this thread (the compiler keeps a quarter mebibyte of stack for itself) and
// runs it on a thread with the given stack.
ScriptResult RunOnStack(HSQUIRRELVM v, const std::string& source, std::size_t stackBytes)
{
    ScriptResult result;
    const SQInteger top = sq_gettop(v);
    if (SQ_FAILED(sq_compilebuffer(v, source.c_str(), static_cast<SQInteger>(source.size()), "test", SQTrue))) {
        result.text = Sqrat::LastErrorText(v);
        return result;
    }
    OnThreadWithStack(stackBytes, [&] {
        sq_pushroottable(v);
        const SQChar* text = nullptr;
        result.ok = SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQTrue));
        if (!result.ok)
            result.text = Sqrat::LastErrorText(v);
        else if (SQ_SUCCEEDED(sq_tostring(v, -1)) && SQ_SUCCEEDED(sq_getstring(v, -1, &text)))
            result.text = text;
    });
    sq_settop(v, top);
    return result;
}

class RegexpStack : public testing::TestWithParam<PatternShape> {};

// The longest pattern of each shape on threads of every stack size: compiled and matched where the
// stack holds it, refused where it does not; no thread's stack overflows.
TEST_P(RegexpStack, APatternNeedingMoreStackThanIsLeftIsRefused)
{
    const std::string pattern = Repeated(GetParam().piece, Orrery::kMaxRegexpPatternBytes);
    const std::string script = "local r = regexp(\"" + pattern + "\"); r.match(\"aaaa\"); r.search(\"ba\"); return \"ran\"";
    const std::string refused =
        "regexp: the pattern of " + std::to_string(pattern.size()) + " bytes needs more native stack than is left";
    ScopedMachine machine;
    for (const std::size_t stack : {std::size_t{256} << 10, std::size_t{384} << 10, std::size_t{1} << 20,
                                    std::size_t{8} << 20}) {
        const ScriptResult result = RunOnStack(machine.vm(), script, stack);
        if (stack < Orrery::RegexpStackNeed(static_cast<SQInteger>(pattern.size())))
            EXPECT_EQ(result.text, refused) << stack;
        else if (result.ok)
            EXPECT_EQ(result.text, "ran") << stack;
        else
            EXPECT_NE(result.text, refused) << stack;  // the library's own error for the pattern
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, RegexpStack, testing::ValuesIn(kPatternShapes),
                         [](const testing::TestParamInfo<PatternShape>& info) { return std::string(info.param.name); });

// A regexp made where the stack holds it is matched on a thread whose stack does not: the match,
// which recurses once a group, is refused there and runs where the stack holds it again.
TEST(RegexpStack, AMatchNeedingMoreStackThanIsLeftIsRefused)
{
    ScopedMachine machine;
    std::string nested;
    for (int i = 0; i < 1365; ++i)
        nested = "(" + nested + "a)";
    ASSERT_TRUE(machine.Run("::deep <- regexp(\"" + nested + "\"); return 0").ok);
    const std::string text(1365, 'a');
    for (const char* call : {"match", "search", "capture"}) {
        const std::string script = std::string("local r = ::deep.") + call + "(\"" + text + "\"); return r != null";
        EXPECT_EQ(RunOnStack(machine.vm(), script, std::size_t{256} << 10).text,
                  std::string("regexp.") + call + ": the pattern of 4095 bytes needs more native stack than is left");
        EXPECT_EQ(machine.Run(script).text, "true") << call;
    }
}

}  // namespace
