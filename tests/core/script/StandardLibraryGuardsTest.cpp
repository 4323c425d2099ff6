#include "core/script/StandardLibraryGuards.h"

#include "tests/app/startup/GameFolder.h"
#include "tests/app/startup/ProgramRun.h"
#include "tests/core/script/ScriptRunner.h"

#include <gtest/gtest.h>
#include <sqstdstring.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Where the statement runs: in the boot script (the main thread) or in the first tick (the game thread).
enum class Where { BootScript, FirstTick };

struct WrongSize {
    const char* name;
    const char* call;  // a statement of the boot script; "PAK" stands for the archive's path
    const char* error;
    unsigned stackKiB = 0;  // the stack limit the player's shell sets before starting the program (0: as it is)
    Where where = Where::BootScript;
};

// A 4,096-byte pattern of each shape (as a statement putting it in p) and one within any stack.
#define PATTERN_OF(piece, doublings) "local p = \"" piece "\"; for (local i = 0; i < " #doublings "; i++) p += p; "

// Each of these ended the program in the script library (a crash, or a damaged string table
// found later) before the guards.
const WrongSize kWrongSizes[] = {
    {"blob_int64_max", "blob(0x7fffffffffffffff)", "blob: size 9223372036854775807 is outside 0 to 1073741824 bytes"},
    {"blob_one_past", "blob(1073741825)", "blob: size 1073741825 is outside 0 to 1073741824 bytes"},
    {"blob_float", "blob(1e20)", "blob: size 1e+20 is outside 0 to 1073741824 bytes"},
    {"blob_resize_huge", "blob().resize(0x100000000000)",
     "blob.resize: size 17592186044416 is outside 0 to 1073741824 bytes"},
    {"blob_resize_negative", "blob(4).resize(-1)", "blob.resize: size -1 is outside 0 to 1073741824 bytes"},
    {"array_huge", "array(0x7fffffffffff)", "array: length 140737488355327 is outside 0 to 67108864 elements"},
    {"array_one_past", "array(67108865, 0)", "array: length 67108865 is outside 0 to 67108864 elements"},
    {"array_negative", "array(-1)", "array: length -1 is outside 0 to 67108864 elements"},
    {"array_negative_float", "array(-1.5)", "array: length -1.5 is outside 0 to 67108864 elements"},
    {"array_resize_huge", "[].resize(0x7fffffffffff)",
     "array.resize: length 140737488355327 is outside 0 to 67108864 elements"},
    {"array_resize_negative", "[1, 2].resize(-1, 0)", "array.resize: length -1 is outside 0 to 67108864 elements"},
    {"readblob_int32_min", "blob().readblob(-2147483648)", "blob.readblob: size -2147483648 is negative"},
    {"readblob_minus_one", "blob(8).readblob(-1)", "blob.readblob: size -1 is negative"},
    {"readblob_float", "blob(8).readblob(1e20)", "blob.readblob: size 1e+20 is beyond any stream"},
    {"file_readblob", "file(\"PAK\", \"rb\").readblob(-1)", "file.readblob: size -1 is negative"},
    {"stream_readblob", "stream.readblob.call(blob(8), -1)", "stream.readblob: size -1 is negative"},
    {"regexp_search_far", "regexp(\"b\").search(\"abc\", 0x7fffffffffff)",
     "regexp.search: start 140737488355327 is outside the text (0 to 3)"},
    {"regexp_search_past_end", "regexp(\"b\").search(\"abc\", 4)", "regexp.search: start 4 is outside the text (0 to 3)"},
    {"regexp_capture_before", "regexp(\"b\").capture(\"abc\", -100)",
     "regexp.capture: start -100 is outside the text (0 to 3)"},
    {"regexp_empty", "regexp(\"\").match(\"a\")", "regexp: the pattern is empty"},
    {"regexp_nul", "regexp(\"\\x00\").match(\"a\")", "regexp: the pattern holds a NUL byte"},
    {"regexp_nul_inside", "regexp(\"a\\x00b\")", "regexp: the pattern holds a NUL byte"},
    {"regexp_nested_groups",
     "local o = \"(\", c = \")\"; for (local i = 0; i < 17; i++) { o += o; c += c; } regexp(o + \"a\" + c)",
     "regexp: the pattern of 262145 bytes is longer than 4096"},
    {"regexp_mebibyte", "local p = \"a\"; for (local i = 0; i < 20; i++) p += p; regexp(p).match(p)",
     "regexp: the pattern of 1048576 bytes is longer than 4096"},
    {"regexp_never_constructed", "regexp.instance().match(\"a\")", "regexp.match: this regexp was never constructed"},
    {"regexp_search_on_a_blob", "regexp.search.call(blob(64), \"a\")", "regexp.search: this is no regexp instance"},
    {"regexp_constructor_on_a_blob", "regexp.constructor.call(blob(64), \"a\")", "regexp: this is no regexp instance"},
    {"regexp_constructed_twice", "local r = regexp(\"a\"); r.constructor(\"b\")",
     "regexp: this regexp is already constructed"},
    {"blob_constructor_on_a_regexp", "local r = regexp(\"a\"); blob.constructor.call(r, 64); r.match(\"a\")",
     "blob: this is no blob instance"},
    {"blob_constructor_on_a_new_regexp", "local r = regexp.instance(); blob.constructor.call(r, 64); r.match(\"a\")",
     "blob: this is no blob instance"},
    {"blob_constructor_on_a_file", "local f = file(\"/dev/null\", \"rb\"); blob.constructor.call(f, 64); f.close()",
     "blob: this is no blob instance"},
    {"blob_constructed_twice", "local b = blob(4); b.constructor(8)", "blob: this blob is already constructed"},
    {"file_constructor_on_a_blob", "local b = blob(4); file.constructor.call(b, \"/dev/null\", \"rb\"); b.resize(100)",
     "file: this is no file instance"},
    {"file_constructed_twice", "local f = file(\"/dev/null\", \"rb\"); f.constructor(\"/dev/null\", \"rb\")",
     "file: this file is already constructed"},
    {"regexp_subexpcount_on_a_blob", "regexp.subexpcount.call(blob(64))", "regexp.subexpcount: this is no regexp instance"},
    {"newthread_print", "newthread(print).call(\"x\")", "newthread: a native function cannot run as a thread"},
    {"newthread_engine_function", "newthread(::libzan.timeGetTime)",
     "newthread: a native function cannot run as a thread"},
    {"getstackinfos_int32_min", "getstackinfos(-2147483648)", "getstackinfos: level -2147483648 is negative"},
    {"getstackinfos_minus_one", "::caught = getstackinfos(-1)", "getstackinfos: level -1 is negative"},
    // 65,536 levels of each (16,384 functions): far more than a thread's 8 MiB stack can follow in the compiler.
    {"compile_nested_parentheses",
     "local o = \"(\", c = \")\"; for (local i = 0; i < 16; i++) { o += o; c += c; } compilestring(\"return \" + o + \"1\" + c)",
     "source nested too deep"},
    {"compile_nested_functions",
     "local o = \"return function() {\", c = \"}\"; for (local i = 0; i < 14; i++) { o += o; c += c; } "
     "compilestring(o + c)",
     "source nested too deep"},
    {"compile_unary_minus", "local m = \"- \"; for (local i = 0; i < 16; i++) m += m; compilestring(\"return \" + m + \"1\")",
     "source nested too deep"},
    {"compile_nested_ifs", "local s = \"if (1) \"; for (local i = 0; i < 16; i++) s += s; compilestring(s + \";\")",
     "source nested too deep"},
    {"compile_nested_blocks",
     "local o = \"{\", c = \"}\"; for (local i = 0; i < 16; i++) { o += o; c += c; } compilestring(o + c)",
     "source nested too deep"},
    // A thread's own getstackinfos read a frame from outside its call stack (and far out, ended
    // the program), on a thread never started, suspended or ended.
    {"thread_getstackinfos_never_started", "::caught = newthread(function() {}).getstackinfos(-100000000)",
     "thread.getstackinfos: level -100000000 is negative"},
    {"thread_getstackinfos_suspended", "local t = newthread(function() { suspend(1); }); t.call(); ::caught = t.getstackinfos(-1)",
     "thread.getstackinfos: level -1 is negative"},
    {"thread_getstackinfos_suspended_far",
     "local t = newthread(function() { suspend(1); }); t.call(); ::caught = t.getstackinfos(-100000000)",
     "thread.getstackinfos: level -100000000 is negative"},
    {"thread_getstackinfos_ended", "local t = newthread(function() { return 1; }); t.call(); ::caught = t.getstackinfos(-100000000)",
     "thread.getstackinfos: level -100000000 is negative"},
    {"thread_getstackinfos_float_beyond", "local t = newthread(function() { suspend(1); }); t.call(); ::caught = t.getstackinfos(-1e30)",
     "thread.getstackinfos: level -1e+30 is negative"},
    {"engine_thread_getstackinfos",
     "local t = NewThread(function() { suspend(1); }, 64); t.call(); ::caught = t.getstackinfos(-100000000)",
     "thread.getstackinfos: level -100000000 is negative"},
    // getstackinfos of a non-number answered its own frame.
    {"getstackinfos_null", "::caught = getstackinfos(null)", "parameter 1 has an invalid type 'null' ; expected: 'integer|float'"},
    {"getstackinfos_string", "::caught = getstackinfos(\"x\")",
     "parameter 1 has an invalid type 'string' ; expected: 'integer|float'"},
    {"getstackinfos_table", "::caught = getstackinfos({})", "parameter 1 has an invalid type 'table' ; expected: 'integer|float'"},
    // Each thread counts its own native calls: threads resuming threads overflowed the native stack.
    {"threads_nested_through_call",
     "local g; g = function(n) { if (n > 0) return newthread(g).call(n - 1); return \"bottom\"; }; ::caught = g(100000)",
     "thread.call: threads nested too deep for the native stack"},
    {"engine_threads_nested_through_call",
     "local g; g = function(n) { if (n > 0) return NewThread(g, 64).call(n - 1); return \"bottom\"; }; ::caught = g(100000)",
     "thread.call: threads nested too deep for the native stack"},
    {"threads_nested_through_wakeup",
     "local threads = []; local g = function(i) { suspend(0); "
     "return i + 1 < threads.len() ? threads[i + 1].wakeup() : \"bottom\"; }; "
     "for (local i = 0; i < 20000; i++) { local t = newthread(g); t.call(i); threads.append(t); } "
     "::caught = threads[0].wakeup()",
     "thread.wakeup: threads nested too deep for the native stack"},
    {"threads_nested_on_a_small_stack",
     "local g; g = function(n) { if (n > 0) return newthread(g).call(n - 1); return \"bottom\"; }; ::caught = g(100000)",
     "thread.call: threads nested too deep for the native stack", 384},
    {"threads_nested_on_the_game_thread",
     "local g; g = function(n) { if (n > 0) return newthread(g).call(n - 1); return \"bottom\"; }; ::caught = g(100000)",
     "thread.call: threads nested too deep for the native stack", 384, Where::FirstTick},
    // A pattern ending in one backslash was compiled on from the bytes after the string.
    {"regexp_lone_backslash_2", "regexp(\"aa\\\\\")", "regexp: the pattern ends in a lone backslash"},
    {"regexp_lone_backslash_3", "regexp(\"aaa\\\\\")", "regexp: the pattern ends in a lone backslash"},
    {"regexp_lone_backslash_30", "regexp(\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\\\\\")", "regexp: the pattern ends in a lone backslash"},
    {"regexp_lone_backslash_in_a_class", "regexp(\"[a\\\\\")", "regexp: the pattern ends in a lone backslash"},
    {"regexp_three_backslashes", "regexp(\"a\\\\\\\\\\\\\")", "regexp: the pattern ends in a lone backslash"},
    // A text with a NUL inside was taken as the text cut at the NUL.
    {"regexp_match_nul_text", "::caught = regexp(\"a\").match(\"a\\x00b\")", "regexp.match: the text holds a NUL byte"},
    {"regexp_search_nul_text", "::caught = regexp(\"b\").search(\"a\\x00b\")", "regexp.search: the text holds a NUL byte"},
    {"regexp_capture_nul_text", "::caught = regexp(\"(b)\").capture(\"a\\x00b\", 0)",
     "regexp.capture: the text holds a NUL byte"},
    // A pattern the library compiles by recursing once a byte needs more than a small stack has.
    {"regexp_letters_on_a_small_stack", PATTERN_OF("a", 12) "::caught = regexp(p).match(p)",
     "regexp: the pattern of 4096 bytes needs more native stack than is left", 384},
    {"regexp_dots_on_a_small_stack", PATTERN_OF(".", 12) "::caught = regexp(p).match(p)",
     "regexp: the pattern of 4096 bytes needs more native stack than is left", 384},
    {"regexp_anchors_on_a_small_stack", PATTERN_OF("^$", 11) "::caught = regexp(p).match(\"\")",
     "regexp: the pattern of 4096 bytes needs more native stack than is left", 384},
    {"regexp_groups_on_the_game_thread", PATTERN_OF("()", 11) "::caught = regexp(p).match(\"\")",
     "regexp: the pattern of 4096 bytes needs more native stack than is left", 384, Where::FirstTick},
    {"regexp_within_a_small_stack", PATTERN_OF("a", 8) "::caught = regexp(p).match(p)", "true", 384},
    {"regexp_within_the_game_thread", PATTERN_OF("a", 8) "::caught = regexp(p).match(p)", "true", 384, Where::FirstTick},
};

class WrongSizeInBootScript : public testing::TestWithParam<WrongSize> {};

std::string WithArchivePath(std::string call, const std::string& archive)
{
    const std::string::size_type at = call.find("PAK");
    if (at != std::string::npos)
        call.replace(at, 3, archive);
    return call;
}

// A shell script that starts the program with its stack limited, as a player's shell may.
std::filesystem::path WithStackLimit(const GameFolder& folder, unsigned stackKiB)
{
    const std::filesystem::path script = folder.Run() / "start-with-small-stack";
    std::ofstream(script) << "#!/bin/sh\nulimit -s " << stackKiB << " || exit 97\nexec '" << GameProgram().string()
                          << "' \"$@\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

// The boot script (or the first tick) runs the statement, catching its error; the boot script
// fills the string table with new strings and goes on to the game's first tick, which writes
// what the statement left in ::caught (its error, or what it put there) and ends the game.
void RunBootStatement(const std::string& statement, const std::string& expected, unsigned stackKiB = 0,
                      Where where = Where::BootScript)
{
    GameFolder folder;
    const std::string tried = "try {\n"
                              "  " + WithArchivePath(statement, (folder.Run() / "vireo.pak").string()) + ";\n"
                              "} catch (e) {\n"
                              "  ::caught = e;\n"
                              "}\n";
    folder.Pack("::caught <- \"nothing\";\n" + std::string(where == Where::BootScript ? tried : "") +
                "local words = {};\n"
                "for (local i = 0; i < 5000; i++) words[\"w\" + i] <- format(\"%d-%s\", i, i.tostring());\n"
                "::after <- words.len() + \" \" + split(\"a,b,c\", \",\").len();\n"
                "orrery.SetGlobalUpdateFunction(function() {\n" +
                std::string(where == Where::FirstTick ? tried : "") +
                "  " + WriteResult(folder, "::caught + \"|\" + ::after") + "\n"
                "  ExitGame();\n"
                "});\n");
    ProgramRun run(stackKiB == 0 ? GameProgram() : WithStackLimit(folder, stackKiB), folder.Run(), folder.Runtime());
    const ProgramResult result = run.Wait(60s);
    EXPECT_EQ(result.endingSignal, 0) << result.errorOutput;
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    EXPECT_EQ(folder.ReadOutput(), expected + "|5000 3");
}

TEST_P(WrongSizeInBootScript, IsAScriptErrorNamingTheCallAndTheGameGoesOn)
{
    const WrongSize& wrong = GetParam();
    RunBootStatement(wrong.call, wrong.error, wrong.stackKiB, wrong.where);
}

INSTANTIATE_TEST_SUITE_P(Cases, WrongSizeInBootScript, testing::ValuesIn(kWrongSizes),
                         [](const testing::TestParamInfo<WrongSize>& info) { return std::string(info.param.name); });

struct EscapedText {
    const char* name;
    const char* statement;  // a statement of the boot script that puts escape's answers in ::caught
    const char* result;
};

// Bytes from 0x80 up once overran the library's buffer (the process ended, or the answer held
// other memory); they pass through whole, as the code page's characters do (but for one whose
// second byte is a backslash, which goes as \x escapes), and the text around them is escaped as
// the library escapes it.
const EscapedText kEscapedTexts[] = {
    {"high_bytes_then_sixteen_ff",
     "::caught = escape(\"\\xff\\xfe\") + \"/\" + escape(\"\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff"
     "\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\")",
     "\xff\xfe/\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"},
    {"cp932_trail_backslash_twice",
     "local a = escape(\"\\x95\\x5c\"); ::caught = a + \"/\" + escape(\"\\x95\\x5c\")",
     "\\x95\\x5c/\\x95\\x5c"},
    {"cp932_among_ascii", "::caught = escape(\"a\\\"\\x82\\xa0\\n\\x95\\x5c\\xb1\\\\b\\x81\")",
     "a\\\"\x82\xa0\\x0a\\x95\\x5c\xb1\\\\b\x81"},
    {"ascii_as_before", "::caught = escape(\"say \\\"hi\\\"\\n\\tback\\\\slash\\r\\x01\\x7f'\")",
     "say \\\"hi\\\"\\x0a\\x09back\\\\slash\\x0d\\x01\\x7f\\'"},
};

class EscapeInBootScript : public testing::TestWithParam<EscapedText> {};

TEST_P(EscapeInBootScript, PassesHighBytesThroughAndTheGameGoesOn)
{
    const EscapedText& text = GetParam();
    RunBootStatement(text.statement, text.result);
}

INSTANTIATE_TEST_SUITE_P(Cases, EscapeInBootScript, testing::ValuesIn(kEscapedTexts),
                         [](const testing::TestParamInfo<EscapedText>& info) { return std::string(info.param.name); });

// Calls the machine's escape on text; the answer's bytes, or nothing when it raised an error.
std::optional<std::string> Escape(HSQUIRRELVM v, const std::string& text)
{
    const SQInteger top = sq_gettop(v);
    std::optional<std::string> answer;
    sq_pushroottable(v);
    sq_pushstring(v, "escape", -1);
    if (SQ_SUCCEEDED(sq_get(v, -2))) {
        sq_pushroottable(v);
        sq_pushstring(v, text.data(), static_cast<SQInteger>(text.size()));
        const SQChar* escaped = nullptr;
        if (SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQFalse)) && SQ_SUCCEEDED(sq_getstring(v, -1, &escaped)))
            answer = std::string(escaped, static_cast<std::size_t>(sq_getsize(v, -1)));
    }
    sq_settop(v, top);
    return answer;
}

// Compiles the bytes between two double quotes as a string literal; the string's bytes, or the
// compiler's error.
ScriptResult CompileLiteral(HSQUIRRELVM v, const std::string& inside)
{
    const std::string source = "return \"" + inside + "\"";
    const SQInteger top = sq_gettop(v);
    ScriptResult result;
    const SQChar* bytes = nullptr;
    if (SQ_SUCCEEDED(sq_compilebuffer(v, source.data(), static_cast<SQInteger>(source.size()), "literal", SQFalse))) {
        sq_pushroottable(v);
        if (SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse)) && SQ_SUCCEEDED(sq_getstring(v, -1, &bytes))) {
            result.ok = true;
            result.text.assign(bytes, static_cast<std::size_t>(sq_getsize(v, -1)));
        }
    }
    if (!result.ok)
        result.text = "does not compile: " + Sqrat::LastErrorText(v);
    sq_settop(v, top);
    return result;
}

struct ReadBackText {
    const char* name;
    std::string bytes;
};

// Characters whose second byte is a backslash (表 95 5C, ソ 83 5C, 能 94 5C) once came out with the
// backslash bare, so the compiler read an escape there.
const ReadBackText kReadBackTexts[] = {
    {"ascii", "say \"hi\" back\\slash 'quoted' 0123456789abcdefABCDEF"},
    {"controls", std::string("\x00\x01\x07\x08\t\n\x0b\x0c\r\x1b\x1f\x7f" "a\x01" "f", 15)},
    {"hyou", "\x95\x5c"},
    {"hyou_n", "\x95\x5cn"},
    {"hyou_hex_digits", "\x95\x5c" "abc123"},
    {"so_backslash", "\x83\x5c\\"},
    {"nou_quote", "\x94\x5c\""},
    {"a_hiragana", "\x82\xa0"},
    {"lone_lead_byte_at_end", "ab\x81"},
    {"lead_byte_before_quote", "\x81\"x"},
    {"no_character_bytes", "\x80\xa0\xfd\xfe\xff"},
    {"mixed", "a\"\x82\xa0\n\x95\x5c\xb1\\b\x81"},
    // A text of one byte the library escapes as \x once came out cut short ("\x0" and a NUL).
    {"lone_control_byte", "\x01"},
    {"lone_newline", "\n"},
    {"lone_escape_byte", "\x1b"},
    {"lone_delete", "\x7f"},
};

class EscapeReadBack : public testing::TestWithParam<ReadBackText> {};

// What escape gives, between double quotes, compiles back to the text it was given.
TEST_P(EscapeReadBack, CompilesBackToTheSameBytes)
{
    const ReadBackText& text = GetParam();
    ScopedMachine machine;
    const std::optional<std::string> escaped = Escape(machine.vm(), text.bytes);
    ASSERT_TRUE(escaped.has_value());
    const ScriptResult back = CompileLiteral(machine.vm(), *escaped);
    ASSERT_TRUE(back.ok) << back.text;
    EXPECT_EQ(back.text, text.bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, EscapeReadBack, testing::ValuesIn(kReadBackTexts),
                         [](const testing::TestParamInfo<ReadBackText>& info) { return std::string(info.param.name); });

struct RightSize {
    const char* script;
    const char* result;
};

// Values within the bounds reach the library as they are, and its own answers and errors stay.
TEST(StandardLibraryGuards, SizesWithinTheBoundsReachTheLibrary)
{
    ScopedMachine machine;
    const RightSize cases[] = {
        {"return blob(16).len()", "16"},
        {"return blob(2.5).len()", "2"},
        {"local b = blob(4); b.resize(1000); b.resize(2); return b.len()", "2"},
        {"local a = array(3, 7); return a.len() + \":\" + a[2]", "3:7"},
        {"return array(0).len()", "0"},
        {"local a = [1]; a.resize(4, 9); return a.len() + \":\" + a[3]", "4:9"},
        {"return blob(10).readblob(100).len()", "10"},
        {"local b = blob(10); b.seek(6); return b.readblob(0x7fffffffffffffff).len()", "4"},
        {"return regexp(\"b\").search(\"abc\", 3)", "(null : 0x(nil))"},
        {"return regexp(\"b\").search(\"abc\").begin", "1"},
        {"return regexp(\"a*\").capture(\"aaa\", 0)[0].end", "3"},
        {"return regexp(\"x\").match(\"x\")", "true"},
        {"return regexp(\"(a)(b)\").subexpcount()", "3"},
        {"local p = \"a\"; for (local i = 0; i < 12; i++) p += p; return regexp(p).match(p)", "true"},
        {"class R extends regexp { constructor(p) { base.constructor(p) } } return R(\"y+\").match(\"yy\")", "true"},
        {"return newthread(function(a) { return a + 1; }).call(1)", "2"},
        {"return getstackinfos(0).func", "getstackinfos"},
        {"function caller() { return getstackinfos(1).func; } return caller()", "caller"},
        {"function caller() { return getstackinfos(1.5).func; } return caller()", "caller"},
        {"return getstackinfos(50)", "(null : 0x(nil))"},
        {"local o = \"(\", c = \")\"; for (local i = 0; i < 9; i++) { o += o; c += c; } "
         "return compilestring(\"return \" + o + \"7\" + c)()",
         "7"},
        {"return getstackinfos(0x7fffffffffffffff)", "(null : 0x(nil))"},
        {"return getstackinfos(1e30)", "(null : 0x(nil))"},
    };
    for (const RightSize& right : cases) {
        const ScriptResult result = machine.Run(right.script);
        EXPECT_TRUE(result.ok) << right.script << ": " << result.text;
        EXPECT_EQ(result.text, right.result) << right.script;
    }
    // The library's own refusals keep their words.
    EXPECT_EQ(machine.Run("return blob(4).readblob(0)").text, "no data left to read");
    EXPECT_EQ(machine.Run("return array(\"x\")").text,
              "parameter 1 has an invalid type 'string' ; expected: 'integer|float'");
    EXPECT_EQ(machine.Run("return blob(\"x\")").text,
              "parameter 1 has an invalid type 'string' ; expected: 'integer|float'");
    EXPECT_EQ(machine.Run("return regexp(\"(a\")").text, "expected paren");
    EXPECT_EQ(machine.Run("return newthread(3)").text,
              "parameter 1 has an invalid type 'integer' ; expected: 'function|function'");
}

// Text of bytes below 0x80 is escaped by the library's own function, exactly as the library
// alone escapes it within a longer text (alone, it cuts the escape of one control byte short).
TEST(StandardLibraryGuards, EscapeOfAsciiTextIsTheLibrarysOwn)
{
    ScopedMachine machine;
    BareMachine library;
    sq_pushroottable(library.vm());
    sqstd_register_stringlib(library.vm());
    sq_pop(library.vm(), 1);
    std::vector<std::string> texts = {"", "plain words", "say \\\"hi\\\"\\n\\t'back\\\\slash'\\r"};
    std::string every;
    for (int byte = 0; byte < 0x80; ++byte) {
        char literal[8];
        std::snprintf(literal, sizeof literal, "\\x%02x", byte);
        texts.push_back(literal);
        every += literal;
    }
    texts.push_back(every);
    for (const std::string& text : texts) {
        const std::string script = "return escape(\"" + text + "\")";
        ScriptResult expected = library.Run("return escape(\"" + text + "z\")");
        ASSERT_TRUE(expected.ok) << script << ": " << expected.text;
        expected.text.pop_back();
        const ScriptResult result = machine.Run(script);
        EXPECT_TRUE(result.ok) << script << ": " << result.text;
        EXPECT_EQ(result.text, expected.text) << script;
    }
}

}  // namespace
