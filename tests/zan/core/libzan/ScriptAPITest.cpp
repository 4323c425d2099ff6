/*
 * Drives the libzan script host in two ways: through scripts run by a HostMachine, which reach the
 * host through the root slot libzan, and through direct calls on a Zan::ScriptAPI bound to a raw
 * Squirrel VM. The tests cover the function table and its focus slot, named integers, binding by
 * name, and child environments made by CreateEnv, which go away after garbage collection or Clear.
 * They also cover log filtering and error texts, numbered find handles over a temporary folder,
 * and the Shift JIS string helpers. The raw-VM tests set up binding data, bind, and close the VM
 * themselves.
 */
#include "core/script/bind/MachineData.h"
#include "zan/core/libzan/ScriptAPI.h"
#include "zan/core/libzan/ShiftJisText.h"
#include "support/zan/HostMachine.h"

#include <gtest/gtest.h>

#include <squirrel.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using Zan::Testing::HostMachine;

// The script counts each listed name that is absent from libzan or is not a function, so one
// number reports the whole table, and it requires focus to exist and be null. StrLen is called
// through a local copy, so it works without libzan as its receiver: six bytes holding three
// two-byte characters give 3.
TEST(ScriptAPITest, TableHoldsTheFunctionsAndFocus)
{
    HostMachine machine;
    ASSERT_EQ(machine.Run(R"(
        ::names <- ["CreateEnv","Update","LoadZan","ClearZan","CaptureZan","SetFocus","OnNextItem",
            "OnPrevItem","OnOK","OnCancel","OnNextPage","OnPrevPage","LoadPlugin","ClearPlugin",
            "SetDefaultFontName","LoadFont","EnableSuspend","StrSplit","StrLen","StrBytes",
            "IsValidFileName","StrTrim","Echo","SetLogLevel","Crit","Error","Warn","Info","Notice",
            "Trace","FindFirstFile","FindNextFile","FindClose","GetFindFileName","GetFileAttributes",
            "CreateDirectory","DeleteFile","GetFileSize","GetYear","GetMonth","GetDay","GetHour",
            "GetMinute","GetSecond","timeGetTime","Sleep","GetAsyncKeyState","GetUserName","ExitApp",
            "CloseAppWindow","MessageBox"];
        ::missing <- 0;
        foreach (n in names) if (!(n in libzan) || typeof libzan[n] != "function") ::missing++;
        ::focusNull <- ("focus" in libzan) && libzan.focus == null;
        local len = libzan.StrLen;
        ::detached <- len("\x82\xa0\x82\xa2\x82\xa4");
    )"), "");
    EXPECT_EQ(machine.Get<int>("missing"), 0);
    EXPECT_TRUE(machine.Get<bool>("focusNull"));
    EXPECT_EQ(machine.Get<int>("detached"), 3);
}

// Named integers start absent. A Get on an unknown name answers E_FAIL and leaves the out value at
// 77. A null name or a null out pointer also fails, and a second Set overwrites the first, so 2 is
// read back.
TEST(ScriptAPITest, NamedIntegers)
{
    Zan::ScriptAPI host;
    int value = 77;
    EXPECT_EQ(host.GetIntValue("count", &value), E_FAIL);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(host.SetIntValue(nullptr, 1), E_FAIL);
    EXPECT_EQ(host.SetIntValue("count", 1), S_OK);
    EXPECT_EQ(host.SetIntValue("count", 2), S_OK);
    EXPECT_EQ(host.GetIntValue("count", &value), S_OK);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(host.GetIntValue("count", nullptr), E_FAIL);
}

// InitializeByName refuses a null VM and an empty name. When the root slot already holds a
// non-table (5 here), it replaces it with a table, and the host can be found by its VM until
// Clear.
TEST(ScriptAPITest, InitializeByNameReplacesANonTable)
{
    HSQUIRRELVM vm = sq_open(1024);
    // Called only for its effect on this raw VM's binding data, before any host binds to it.
    Sqrat::detail::MachineData::Get(vm);
    {
        Zan::ScriptAPI host;
        EXPECT_FALSE(host.InitializeByName(nullptr, "x"));
        EXPECT_FALSE(host.InitializeByName(vm, ""));
        Sqrat::RootTable(vm).SetValue("lib", 5);
        ASSERT_TRUE(host.InitializeByName(vm, "lib"));
        EXPECT_EQ(Sqrat::RootTable(vm).GetSlot("lib").GetType(), OT_TABLE);
        EXPECT_EQ(Zan::ScriptAPI::FindByService(vm), &host);
        host.Clear();
        EXPECT_EQ(Zan::ScriptAPI::FindByService(vm), nullptr);
    }
    sq_close(vm);
}

// SetLogLevel on a child environment acts only on that child, so the parent keeps its own level.
// The parent's -5 reads back as -1. Dropping the script's only reference and collecting garbage
// takes the child out of ChildCount.
TEST(ScriptAPITest, ChildEnvironmentsActOnTheirOwnHost)
{
    HostMachine machine;
    ASSERT_EQ(machine.Run(R"(
        ::env <- libzan.CreateEnv();
        env.SetLogLevel(100);
        libzan.SetLogLevel(-5);
    )"), "");
    EXPECT_EQ(machine.Host().LogLevel(), -1);
    EXPECT_EQ(machine.Host().ChildCount(), 1u);
    ASSERT_EQ(machine.Run("::env = null;"), "");
    // Dropping the reference is not enough: the child is counted out only once the collector has
    // run.
    sq_collectgarbage(machine.Vm());
    EXPECT_EQ(machine.Host().ChildCount(), 0u);
}

// Clear drops children that scripts still reference and unregisters the host. Here sq_close runs
// before Finalize, inside the host's scope.
TEST(ScriptAPITest, ClearClearsLiveChildren)
{
    HSQUIRRELVM vm = sq_open(1024);
    Sqrat::detail::MachineData::Get(vm);
    {
        Zan::ScriptAPI host;
        ASSERT_TRUE(host.InitializeByName(vm, "libzan"));
        const char* source = "::env <- libzan.CreateEnv(); ::env.SetLogLevel(2);";
        // Compiling pushes a closure; the root table pushed next is its `this`, and sq_call with
        // one parameter runs it. The closure stays on the stack, so it is popped afterwards.
        ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(vm, source, static_cast<SQInteger>(std::strlen(source)), "t", SQTrue)));
        sq_pushroottable(vm);
        ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue)));
        sq_pop(vm, 1);
        EXPECT_EQ(host.ChildCount(), 1u);
        host.Clear();
        EXPECT_EQ(host.ChildCount(), 0u);
        EXPECT_EQ(Zan::ScriptAPI::FindByService(vm), nullptr);
        sq_close(vm);
        host.Finalize();
    }
}

// Trace(1, 2, 3) neither prints nor raises at the starting level, while Notice and Echo print.
// After SetLogLevel(6), Trace prints too. Nothing adds a separator, so the capture is the three
// texts back to back. Wrong arguments raise "Invalid arguments.", and LoadFont names the path it
// could not open.
TEST(ScriptAPITest, LoggingAndErrors)
{
    HostMachine machine;
    testing::internal::CaptureStdout();
    ASSERT_EQ(machine.Run(R"(
        libzan.Trace(1, 2, 3);
        libzan.Notice("n;");
        libzan.Echo("e;", 14);
        libzan.SetLogLevel(6);
        libzan.Trace("t;");
    )"), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "n;e;t;");
    EXPECT_EQ(machine.Run("libzan.Notice(1, 2);"), "Invalid arguments.");
    EXPECT_EQ(machine.Run("libzan.StrLen();"), "Invalid arguments.");
    EXPECT_EQ(machine.Run("libzan.LoadFont(\"/no/such/font.ttf\");"), "Can't open file [/no/such/font.ttf]");
}

TEST(ScriptAPITest, FindHandlesAreNumberedFromOne)
{
    // The process id in the folder name keeps concurrent test processes apart.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("zan-find-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "a.TXT") << "x";
    std::ofstream(folder / "b") << "y";
    HostMachine machine;
    // The trailing slash lets each pattern be appended to base directly.
    const std::string base = folder.string() + "/";
    ASSERT_EQ(machine.Run(R"(
        ::h1 <- libzan.FindFirstFile(")" + base + R"(*.txt");
        ::n1 <- libzan.GetFindFileName(h1);
        ::none <- libzan.FindFirstFile(")" + base + R"(*.zzz");
        ::h2 <- libzan.FindFirstFile(")" + base + R"(*.*");
        ::names <- libzan.GetFindFileName(h2);
        while (libzan.FindNextFile(h2)) names += "," + libzan.GetFindFileName(h2);
        ::closed <- libzan.FindClose(h1);
        ::again <- libzan.FindClose(h1);
        ::h3 <- libzan.FindFirstFile(")" + base + R"(b");
        ::attr <- libzan.GetFileAttributes(")" + base + R"(");
        ::missing <- libzan.GetFileAttributes(")" + base + R"(nothing");
        ::size <- libzan.GetFileSize(")" + base + R"(a.TXT");
    )"), "");
    // Handles count 1, 2, 3 in order of success: the failed *.zzz search returns null without
    // using a number, and h3 is 3 even though h1 was closed. *.txt matched a.TXT, so matching
    // ignores case, and *.* lists . and .. as well.
    EXPECT_EQ(machine.Get<int>("h1"), 1);
    EXPECT_EQ(machine.Get<std::string>("n1"), "a.TXT");
    EXPECT_EQ(Sqrat::RootTable(machine.Vm()).GetSlot("none").GetType(), OT_NULL);
    EXPECT_EQ(machine.Get<int>("h2"), 2);
    EXPECT_EQ(machine.Get<std::string>("names"), ".,..,a.TXT,b");
    EXPECT_TRUE(machine.Get<bool>("closed"));
    // A second FindClose on the same handle answers false.
    EXPECT_FALSE(machine.Get<bool>("again"));
    EXPECT_EQ(machine.Get<int>("h3"), 3);
    // The folder gives 0x10, a missing path gives -1, and GetFileSize gives the one byte written.
    EXPECT_EQ(machine.Get<int>("attr"), 0x10);
    EXPECT_EQ(machine.Get<int>("missing"), -1);
    EXPECT_EQ(machine.Get<int>("size"), 1);
    std::filesystem::remove_all(folder);
}

// StrLen counts a two-byte character as one. StrSplit(text, start, count) gives empty for a start
// at or past the end or a count of 0, and it cuts a count that runs past the end. A negative start
// counts from 0, so (-2, 2) gives "ab". IsValidFileName rejects ':', a tab and a lone 0xb1, and
// accepts empty text and a trail byte equal to a backslash. StrTrim strips spaces, tabs, CR and LF
// at both ends only.
TEST(ScriptAPITest, ShiftJisStrings)
{
    const std::string three = "\x82\xa0\x82\xa2\x82\xa4";
    EXPECT_EQ(Zan::StrLen(three), 3);
    EXPECT_EQ(Zan::StrSplit(three, 1, 1), "\x82\xa2");
    EXPECT_EQ(Zan::StrSplit("abc", 3, 1), "");
    EXPECT_EQ(Zan::StrSplit("abc", 5, 1), "");
    EXPECT_EQ(Zan::StrSplit("abc", 0, 10), "abc");
    EXPECT_EQ(Zan::StrSplit("abc", -2, 2), "ab");
    EXPECT_EQ(Zan::StrSplit("abc", 0, 0), "");
    EXPECT_FALSE(Zan::IsValidFileName("a:b"));
    EXPECT_FALSE(Zan::IsValidFileName("a\tb"));
    EXPECT_FALSE(Zan::IsValidFileName("\xb1"));
    EXPECT_TRUE(Zan::IsValidFileName(""));
    EXPECT_TRUE(Zan::IsValidFileName(three));
    EXPECT_TRUE(Zan::IsValidFileName("\x83\x5c"));  // a trail byte that is a backslash
    EXPECT_EQ(Zan::StrTrim(" \t a b \r\n"), "a b");
    EXPECT_EQ(Zan::StrTrim(" \t "), "");
    EXPECT_EQ(Zan::StrLen("a\x82"), 2);  // a lone lead byte last is one character
}

}  // namespace
