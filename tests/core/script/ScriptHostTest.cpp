/*
 * Checks several things about a machine from CreateScriptVM. It carries the standard libraries but
 * has no print or error function, so print and uncaught throws write nothing. NewThread runs its
 * function with the script's stack size kept in bounds and shares both foreign pointers. The
 * call-stack report is built from the script's debug_call_stack arrays without moving the
 * machine's stack top, and ShowCallStack prints it to standard output.
 */
#include "core/script/ScriptHost.h"

#include "core/script/bind/Sqrat.h"
#include "tests/core/script/ScriptRunner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CreateScriptVM, HasTheStandardLibrariesAndNoPrintFunction)
{
    ScopedMachine machine;
    // Five typeof results in order: blob, sqrt, regexp, getenv and file.
    EXPECT_EQ(machine.Run("return typeof blob + typeof sqrt + typeof regexp + typeof getenv + typeof file").text,
              "classfunctionclassfunctionclass");
    EXPECT_EQ(sq_getprintfunc(machine.vm()), nullptr);
    EXPECT_EQ(sq_geterrorfunc(machine.vm()), nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(machine.Run("print(\"quiet\"); return 0").ok);
    EXPECT_FALSE(machine.Run("throw \"silent\"").ok);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(NewThread, MakesACoroutineThatRunsTheFunction)
{
    ScopedMachine machine;
    Sqrat::RootTable(machine.vm()).SquirrelFunc("NewThread", &Orrery::NewThread);
    // The last four cases give a negative, a non-number, a missing and a huge stack size, and each
    // still runs.
    ExpectCases(machine.vm(), {
        {"local t = NewThread(function(a) { return a * 2; }, 64); return t.call(21)", true, "42"},
        {"local t = NewThread(function() { suspend(5); return 6; }, 64); local a = t.call(); return a * 10 + t.wakeup()",
         true, "56"},
        // Stack sizes from the script are kept within bounds.
        {"local t = NewThread(function() { return 1; }, -5); return t.call()", true, "1"},
        {"local t = NewThread(function() { return 2; }, \"x\"); return t.call()", true, "2"},
        {"local t = NewThread(function() { return 3; }); return t.call()", true, "3"},
        {"local t = NewThread(function() { return 4; }, 0x7FFFFFFFFFFF); return t.call()", true, "4"},
    });
}

TEST(NewThread, SharesTheForeignPointers)
{
    ScopedMachine machine;
    int marker = 0;
    // Both pointers are set to the same marker; Pointers reports whether each is non-null on the
    // thread's own machine.
    sq_setforeignptr(machine.vm(), &marker);
    sq_setsharedforeignptr(machine.vm(), &marker);
    Sqrat::RootTable root(machine.vm());
    root.SquirrelFunc("NewThread", &Orrery::NewThread);
    root.Func("Pointers", [](HSQUIRRELVM v) {
        return std::string(sq_getforeignptr(v) ? "own " : "none ") + (sq_getsharedforeignptr(v) ? "shared" : "none");
    });
    EXPECT_EQ(machine.Run("return NewThread(Pointers, 64).call()").text, "own shared");
    // Cleared before marker, declared after machine, goes out of scope first.
    sq_setforeignptr(machine.vm(), nullptr);
    sq_setsharedforeignptr(machine.vm(), nullptr);
}

struct ReportCase {
    const char* setup;
    const char* report;
};

TEST(CallStackReport, FormatsTheScriptsArrays)
{
    // Empty or missing arrays give only the rule lines, and only one entry is reported. A null
    // name prints as null, and a line of "x" is passed over for the next entry, whose 7.9 prints
    // as 7. A file that is no array gives the header without an entry, and format specifiers are
    // printed as text. 0x100000001 prints as 1, the low 32 bits.
    const ReportCase cases[] = {
        {"", "================\n"},
        {"debug_call_stack_name <- [];", "================\n"},
        {"debug_call_stack_file <- [\"data/script/boot.nut\"]; debug_call_stack_name <- [\"main\"]; "
         "debug_call_stack_line <- [12];",
         "================\nCallStack\nFunc=main : Line=12 : File=data/script/boot.nut\n================\n"},
        {"debug_call_stack_file <- [\"a.nut\"]; debug_call_stack_name <- [\"f\", \"g\"]; debug_call_stack_line <- [1, 2];",
         "================\nCallStack\nFunc=f : Line=1 : File=a.nut\n================\n"},
        {"debug_call_stack_file <- [\"a.nut\", \"b.nut\"]; debug_call_stack_name <- [null, 5]; "
         "debug_call_stack_line <- [3, 4];",
         "================\nCallStack\nFunc=null : Line=3 : File=a.nut\n================\n"},
        {"debug_call_stack_file <- [\"a.nut\", \"b.nut\"]; debug_call_stack_name <- [\"f\", \"g\"]; "
         "debug_call_stack_line <- [\"x\", 7.9];",
         "================\nCallStack\nFunc=g : Line=7 : File=b.nut\n================\n"},
        {"debug_call_stack_file <- \"a\"; debug_call_stack_name <- [\"f\"]; debug_call_stack_line <- [1];",
         "================\nCallStack\n================\n"},
        {"debug_call_stack_file <- [\"%s%n\"]; debug_call_stack_name <- [\"%d\"]; debug_call_stack_line <- [0x100000001];",
         "================\nCallStack\nFunc=%d : Line=1 : File=%s%n\n================\n"},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.setup);
        ScopedMachine machine;
        ASSERT_TRUE(machine.Run(std::string(c.setup) + " return 0").ok);
        const SQInteger top = sq_gettop(machine.vm());
        std::string report = "before\n";
        Orrery::BuildCallStackReport(machine.vm(), report);
        EXPECT_EQ(report, std::string("before\n") + c.report);
        // The report must leave the machine's stack as it found it.
        EXPECT_EQ(sq_gettop(machine.vm()), top);
    }
}

TEST(CallStackReport, LongPiecesAreCutAt8191Characters)
{
    ScopedMachine machine;
    ASSERT_TRUE(machine.Run("local n = \"\"; for (local i = 0; i < 9000; ++i) n += \"x\"; "
                            "debug_call_stack_file <- [\"f\"]; debug_call_stack_name <- [n]; debug_call_stack_line <- [1]; "
                            "return 0")
                    .ok);
    std::string report;
    Orrery::BuildCallStackReport(machine.vm(), report);
    // The Func= piece is cut to 8191 characters: 5 for "Func=" and 8186 of the 9000 x's, with the
    // space after the name lost in the cut.
    const std::string expected = "================\nCallStack\nFunc=" + std::string(8191 - 5, 'x') +
                                 ": Line=1 : File=f\n================\n";
    EXPECT_EQ(report, expected);
}

TEST(CallStackReport, ShowCallStackPrintsTheReport)
{
    ScopedMachine machine;
    Sqrat::RootTable(machine.vm()).SquirrelFunc("ShowCallStack", &Orrery::ShowCallStack);
    testing::internal::CaptureStdout();
    const ScriptResult result = machine.Run(
        "debug_call_stack_file <- [\"data/script/boot.nut\"]; debug_call_stack_name <- [\"main\"]; "
        "debug_call_stack_line <- [12]; return ShowCallStack()");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "================\nCallStack\nFunc=main : Line=12 : File=data/script/boot.nut\n================\n");
    EXPECT_TRUE(result.ok);
    // ShowCallStack returns null, which the runner renders as this text.
    EXPECT_EQ(result.text, "(null : 0x(nil))");
}

}  // namespace
