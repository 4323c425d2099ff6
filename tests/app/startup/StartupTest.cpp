#include "tests/app/startup/GameFolder.h"
#include "tests/app/startup/ProgramRun.h"
#include "tests/support/MachinePace.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <regex>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

const fs::path kProgram = GameProgram();

// Packs the boot script, runs the game until it ends by itself and answers how it ended.
ProgramResult Play(const GameFolder& folder, const std::string& bootScript,
                   const std::vector<std::pair<std::string, std::string>>& otherScripts = {})
{
    folder.Pack(bootScript, otherScripts);
    ProgramRun run(kProgram, folder.Run(), folder.Runtime());
    return run.Wait(60s);
}

TEST(StartupTest, CountsTicksAndExitsCleanlyAfterExitGame)
{
    GameFolder folder;
    const ProgramResult result =
        Play(folder, "ticks <- 0;\n"
                     "orrery.SetGlobalUpdateFunction(function() {\n"
                     "  if (::ticks == 120) {\n"
                     "    " + WriteResult(folder, "::ticks + \" \" + GetCount()") + "\n"
                     "    ExitGame();\n"
                     "    return;\n"
                     "  }\n"
                     "  ::ticks++;\n"
                     "});\n");
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    // At the 121st update 120 ticks have been counted by the script and by the program.
    EXPECT_EQ(folder.ReadOutput(), "120 120");
    std::printf("120 ticks took %lld ms\n", static_cast<long long>(result.elapsed.count()));
}

TEST(StartupTest, HalfRateModeDrawsThirtyFramesASecond)
{
    GameFolder folder;
    const ProgramResult result =
        Play(folder, "ticks <- 0;\n"
                     "SetWindowMode(1280, 720, false, false, true);\n"
                     "orrery.SetGlobalUpdateFunction(function() {\n"
                     "  ::ticks++;\n"
                     "  if (::ticks == 180) {\n"
                     "    " + WriteResult(folder, "GetFPS().tostring()") + "\n"
                     "    ExitGame();\n"
                     "  }\n"
                     "});\n");
    ASSERT_EQ(result.exitCode, 0) << result.errorOutput;
    const int fps = std::atoi(folder.ReadOutput().c_str());
    // One frame per 33.3 ms iteration at most: never more than 31 in a second.
    EXPECT_GE(fps, 10);  // frames are still drawn on a loaded machine
    EXPECT_LE(fps, 31);
    std::printf("half-rate GetFPS() = %d\n", fps);
}

TEST(StartupTest, ScriptErrorsInTheUpdateFunctionDoNotStopTheGame)
{
    GameFolder folder;
    const ProgramResult result = Play(folder, "ticks <- 0;\n"
                                              "orrery.SetGlobalUpdateFunction(function() {\n"
                                              "  ::ticks++;\n"
                                              "  if (::ticks == 30) ExitGame();\n"
                                              "  throw \"every tick fails\";\n"
                                              "});\n");
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    EXPECT_NE(result.errorOutput.find("every tick fails"), std::string::npos);
}

// The boot script finds the whole libzan table; ExitApp's code becomes the exit status after a
// normal shutdown, and the tick that called it runs to its end.
TEST(StartupTest, LibzanTableIsCompleteAndExitAppSetsTheExitStatus)
{
    GameFolder folder;
    const ProgramResult result = Play(
        folder,
        "local names = [\"CreateEnv\",\"Update\",\"LoadZan\",\"ClearZan\",\"CaptureZan\",\"SetFocus\",\n"
        "  \"OnNextItem\",\"OnPrevItem\",\"OnOK\",\"OnCancel\",\"OnNextPage\",\"OnPrevPage\",\"LoadPlugin\",\n"
        "  \"ClearPlugin\",\"SetDefaultFontName\",\"LoadFont\",\"EnableSuspend\",\"StrSplit\",\"StrLen\",\n"
        "  \"StrBytes\",\"IsValidFileName\",\"StrTrim\",\"Echo\",\"SetLogLevel\",\"Crit\",\"Error\",\"Warn\",\n"
        "  \"Info\",\"Notice\",\"Trace\",\"FindFirstFile\",\"FindNextFile\",\"FindClose\",\"GetFindFileName\",\n"
        "  \"GetFileAttributes\",\"CreateDirectory\",\"DeleteFile\",\"GetFileSize\",\"GetYear\",\"GetMonth\",\n"
        "  \"GetDay\",\"GetHour\",\"GetMinute\",\"GetSecond\",\"timeGetTime\",\"Sleep\",\"GetAsyncKeyState\",\n"
        "  \"GetUserName\",\"ExitApp\",\"CloseAppWindow\",\"MessageBox\"];\n"
        "local found = 0;\n"
        "foreach (n in names) if ((n in libzan) && typeof libzan[n] == \"function\") found++;\n"
        "local len = libzan.StrLen;\n"
        "local csv = libzan.CSV();\n"
        "csv.Set(1, 0, \"x\");\n"
        "::summary <- found + \" \" + (\"focus\" in libzan && libzan.focus == null) + \" \" + len(\"abc\") + \" \" +\n"
        "  csv.GetColumnCount() + \" \" + libzan.GetAsyncKeyState(0x41);\n"
        "::ticks <- 0;\n"
        "orrery.SetGlobalUpdateFunction(function() {\n"
        "  ::ticks++;\n"
        "  if (::ticks == 3) { libzan.ExitApp(3); ::summary += \" after\"; }\n"
        "  if (::ticks == 3) " + WriteResult(folder, "::summary") + "\n"
        "});\n");
    EXPECT_EQ(result.exitCode, 3) << result.errorOutput;
    EXPECT_EQ(folder.ReadOutput(), "51 true 3 2 0 after");
}

TEST(StartupTest, WithoutTheArchiveItExitsWithAMessage)
{
    GameFolder folder;
    ProgramRun run(kProgram, folder.Run(), folder.Runtime());
    const ProgramResult result = run.Wait(30s);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.errorOutput.find("vireo.pak"), std::string::npos) << result.errorOutput;
}

// Waits until the running game has written "running" to the result file.
bool WaitUntilRunning(const GameFolder& folder)
{
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::Scaled(30s);
    while (folder.ReadOutput() != "running" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    return folder.ReadOutput() == "running";
}

TEST(StartupTest, ClosingTheWindowEndsTheGameNormally)
{
    GameFolder folder;
    folder.Pack("orrery.SetGlobalUpdateFunction(function() {\n"
                "  " + WriteResult(folder, "\"running\"") + "\n"
                "  orrery.SetGlobalUpdateFunction(null);\n"
                "});\n");
    ProgramRun run(kProgram, folder.Run(), folder.Runtime());
    ASSERT_TRUE(WaitUntilRunning(folder));
    // A termination request reaches the program as the window's close request.
    run.Signal(SIGTERM);
    const ProgramResult result = run.Wait(30s);
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
}

// A shell starts a program in the background with SIGINT ignored; either request to end must
// still end the game normally, however the program was started.
TEST(StartupTest, TerminationRequestsEndTheGameNormallyAlsoWhenStartedIgnoringThem)
{
    for (const int request : {SIGINT, SIGTERM}) {
        for (const bool ignored : {false, true}) {
            GameFolder folder;
            folder.Pack("orrery.SetGlobalUpdateFunction(function() {\n"
                        "  " + WriteResult(folder, "\"running\"") + "\n"
                        "  orrery.SetGlobalUpdateFunction(null);\n"
                        "});\n");
            ProgramRun run(kProgram, folder.Run(), folder.Runtime(),
                           ignored ? std::vector<int>{SIGINT, SIGTERM} : std::vector<int>{});
            ASSERT_TRUE(WaitUntilRunning(folder));
            run.Signal(request);
            const ProgramResult result = run.Wait(30s);
            EXPECT_EQ(result.exitCode, 0) << "signal " << request << (ignored ? " ignored at start" : "") << "\n"
                                          << result.errorOutput;
        }
    }
}

TEST(StartupTest, SecondInstanceIsRefusedWithAMessage)
{
    GameFolder folder;
    folder.Pack("ticks <- 0;\n"
                "orrery.SetGlobalUpdateFunction(function() {\n"
                "  ::ticks++;\n"
                "  if (::ticks == 1) " + WriteResult(folder, "\"running\"") + "\n"
                "  if (::ticks == 300) ExitGame();\n"
                "});\n");
    ProgramRun first(kProgram, folder.Run(), folder.Runtime());
    ASSERT_TRUE(WaitUntilRunning(folder));

    ProgramRun second(kProgram, folder.Run(), folder.Runtime());
    const ProgramResult refused = second.Wait(30s);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.errorOutput.find("ゲームが既に起動しています。"), std::string::npos) << refused.errorOutput;

    const ProgramResult original = first.Wait(60s);
    EXPECT_EQ(original.exitCode, 0) << original.errorOutput;
}

TEST(StartupTest, AnArchiveThatIsNoRegularFileIsRefusedAtOnce)
{
    for (const char* kind : {"pipe", "device"}) {
        GameFolder folder;
        const fs::path archive = folder.Run() / "vireo.pak";
        if (std::string(kind) == "pipe")
            ASSERT_EQ(::mkfifo(archive.c_str(), 0600), 0);
        else
            fs::create_symlink("/dev/zero", archive);
        TestSupport::PacedLimit paced;
        ProgramRun run(kProgram, folder.Run(), folder.Runtime());
        const ProgramResult result = run.Wait(10s);
        EXPECT_EQ(result.exitCode, 1) << kind;
        // At once: what an idle machine does in 3 s at the most.
        EXPECT_LT(result.elapsed, paced.Limit(0s, 3s)) << kind << ", pace " << paced.Pace();
        EXPECT_NE(result.errorOutput.find("vireo.pak"), std::string::npos) << kind << ": " << result.errorOutput;
    }
}

// Never calls into the program.
constexpr char kBusyLoop[] = "while (true) {}";

struct EndlessScriptCase {
    const char* name;
    const char* where;  // "boot" or "update"
    const char* loop;   // the loop that never ends
    int signalNumber;
};

void PrintTo(const EndlessScriptCase& endless, std::ostream* out)
{
    *out << endless.name;
}

class EndlessScriptTest : public ::testing::TestWithParam<EndlessScriptCase> {};

// A script that never returns cannot answer the quit request; the program still ends, soon and
// with a message and a failure code.
TEST_P(EndlessScriptTest, TerminationEndsTheProgramWithinThreeSeconds)
{
    // ThreadSanitizer holds a signal from another process back until the thread it reached next
    // enters the C library, and the kernel gives it to the main thread, which a boot script that
    // never returns keeps from ever doing so: no handler runs and nothing can end the program.
    if (kThreadSanitizer && std::string(GetParam().where) == "boot" && std::string(GetParam().loop) == kBusyLoop)
        GTEST_SKIP() << "ThreadSanitizer delays signals to a thread that never calls the C library";
    GameFolder folder;
    const std::string running = WriteResult(folder, "\"running\"");
    if (std::string(GetParam().where) == "boot")
        folder.Pack(running + "\n" + GetParam().loop + "\n");
    else
        folder.Pack("orrery.SetGlobalUpdateFunction(function() {\n  " + running + "\n  " + GetParam().loop + "\n});\n");
    ProgramRun run(kProgram, folder.Run(), folder.Runtime());
    ASSERT_TRUE(WaitUntilRunning(folder));
    TestSupport::PacedLimit paced;
    const auto signalled = std::chrono::steady_clock::now();
    run.Signal(GetParam().signalNumber);
    const ProgramResult result = run.Wait(10s);
    const auto took = std::chrono::steady_clock::now() - signalled;
    EXPECT_GT(result.exitCode, 0) << "killed or ended normally";
    // The program's 2 s of grace, then its last look, the exit and this test's noticing it: a
    // second on an idle machine, longer on a busy one.
    EXPECT_LT(took, paced.Limit(2s, 1s)) << "pace " << paced.Pace();
    EXPECT_NE(result.errorOutput.find("did not end"), std::string::npos) << result.errorOutput;
}

INSTANTIATE_TEST_SUITE_P(Cases, EndlessScriptTest,
                         ::testing::Values(EndlessScriptCase{"boot_sigterm", "boot", kBusyLoop, SIGTERM},
                                           EndlessScriptCase{"boot_sigint", "boot", kBusyLoop, SIGINT},
                                           // Calls into the program, but only ever the same ones.
                                           EndlessScriptCase{"boot_polling_sigterm", "boot",
                                                             "while (true) {\n  libzan.Sleep(10);\n}", SIGTERM},
                                           EndlessScriptCase{"update_sigterm", "update", kBusyLoop, SIGTERM},
                                           EndlessScriptCase{"update_sigint", "update", kBusyLoop, SIGINT}),
                         [](const ::testing::TestParamInfo<EndlessScriptCase>& info) {
                             return std::string(info.param.name);
                         });

// Runs a game whose boot script fails: once standard error holds text (up to 30 s), asks it to
// end, which it does normally since it goes on without its boot script.
ProgramResult RunUntilErrorOutput(const GameFolder& folder, const std::string& bootScript, const std::string& text)
{
    folder.Pack(bootScript);
    ProgramRun run(kProgram, folder.Run(), folder.Runtime());
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::Scaled(30s);
    while (run.ErrorOutputSoFar().find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    run.Signal(SIGTERM);
    return run.Wait(30s);
}

std::size_t CountOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(ErrorOutputTest, ASyntaxErrorInTheBootScriptNamesFileLineAndColumn)
{
    GameFolder folder;
    const ProgramResult result = RunUntilErrorOutput(folder, "x <- 1;\nlocal y = (2 +;\n", "boot.nut");
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    EXPECT_TRUE(std::regex_search(result.errorOutput,
                                  std::regex(R"(CompileFile\("data/script/boot\.nut"\) failed: compile error: )"
                                             R"(data/script/boot\.nut:2:[0-9]+: expression expected)")))
        << result.errorOutput;
}

TEST(ErrorOutputTest, ARuntimeErrorInTheBootScriptShowsTheCallStack)
{
    GameFolder folder;
    const ProgramResult result = RunUntilErrorOutput(
        folder,
        "function Inner() {\n  return missing_value + 1;\n}\nfunction Outer() { local value = Inner(); return value; }\n"
        "Outer();\n",
        "CallStack");
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    EXPECT_NE(result.errorOutput.find("CompileFile(\"data/script/boot.nut\") failed: the index 'missing_value' does not exist"),
              std::string::npos)
        << result.errorOutput;
    EXPECT_NE(result.errorOutput.find("Func=Inner : Line=2 : File=data/script/boot.nut\n"
                                      "Func=Outer : Line=4 : File=data/script/boot.nut\n"
                                      "Func=main : Line=5 : File=data/script/boot.nut\n"),
              std::string::npos)
        << result.errorOutput;
}

TEST(ErrorOutputTest, AnErrorRepeatedEveryTickIsPrintedOnceAndCounted)
{
    GameFolder folder;
    // 149 failing ticks, then the game ends.
    const ProgramResult result = Play(folder, "ticks <- 0;\n"
                                              "orrery.SetGlobalUpdateFunction(function() {\n"
                                              "  if (++::ticks == 150) { ExitGame(); return; }\n"
                                              "  local nothing = null;\n"
                                              "  nothing.field = 1;\n"
                                              "});\n");
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    const std::string first = "vireo: global update function failed: trying to set 'null'\n";
    EXPECT_EQ(CountOf(result.errorOutput, first), 1u) << result.errorOutput;
    EXPECT_NE(result.errorOutput.find(first + "================\nCallStack\nFunc=null : Line=5 : File=data/script/boot.nut\n"),
              std::string::npos)
        << result.errorOutput;
    // Every failure is accounted for: the first printed, the others counted.
    std::size_t counted = 1;
    const std::regex repeats(R"(trying to set 'null' \(([0-9]+) more times?\))");
    for (auto it = std::sregex_iterator(result.errorOutput.begin(), result.errorOutput.end(), repeats);
         it != std::sregex_iterator(); ++it)
        counted += std::stoul((*it)[1].str());
    EXPECT_EQ(counted, 149u) << result.errorOutput;
}

TEST(ErrorOutputTest, AFailingCompileFileSaysWhy)
{
    GameFolder folder;
    const ProgramResult result =
        Play(folder,
             "local results = orrery.CompileFile(\"data/script/broken.nut\", null) + \" \" +\n"
             "    orrery.CompileFile(\"data/script/missing.nut\", null);\n" +
                 WriteResult(folder, "results") + "\nExitGame();\n",
             {{"broken.nut", "// broken\nlocal a = 1;\nlocal b = a +* 2;\n"}});
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    EXPECT_EQ(folder.ReadOutput(), "false false");
    EXPECT_TRUE(std::regex_search(result.errorOutput,
                                  std::regex(R"(CompileFile\("data/script/broken\.nut"\) failed: compile error: )"
                                             R"(data/script/broken\.nut:3:[0-9]+: expression expected)")))
        << result.errorOutput;
    EXPECT_NE(result.errorOutput.find("CompileFile(\"data/script/missing.nut\") failed: no such file"), std::string::npos)
        << result.errorOutput;
}

// A UDP port of 127.0.0.1 free a moment ago, for a program to listen on.
int FreeUdpPort()
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool found = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                       getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    if (s >= 0)
        close(s);
    return found ? ntohs(address.sin_port) : 0;
}

// A client sends to its server with SendToParentSync every tick, also from DisconnectParent.
// The server program is asked to end and leaves aloud; the client, asked to end right after,
// ends normally: its sync sends to the parent that left answer at once.
TEST(NetworkProgramTest, AClientInSyncSendsToAServerThatLeftEndsNormally)
{
    const int port = FreeUdpPort();
    ASSERT_NE(port, 0);
    GameFolder serverFolder;
    serverFolder.Pack("server <- orrery.NetworkServer();\n"
                      "server.ConnectRequest = function(i, v, q, r) { return true; };\n"
                      "if (server.Init(" + std::to_string(port) + ", 1)) " + WriteResult(serverFolder, "\"running\"") + "\n");
    ProgramRun server(kProgram, serverFolder.Run(), serverFolder.Runtime());
    ASSERT_TRUE(WaitUntilRunning(serverFolder));

    GameFolder clientFolder;
    clientFolder.Pack("client <- orrery.NetworkClient();\n"
                      "client.Init(0, 0);\n"
                      "joined <- false;\n"
                      "acknowledged <- 0;\n"
                      "client.ConnectComplete = function(i, v, r) { ::joined = true; };\n"
                      "client.DisconnectParent = function() { client.SendToParentSync({gone = 1}); };\n"
                      "client.Connect(\"127.0.0.1\", " + std::to_string(port) + ", {});\n"
                      "orrery.SetGlobalUpdateFunction(function() {\n"
                      "  if (!::joined) return;\n"
                      "  if (client.SendToParentSync({n = 1}) && ::acknowledged++ == 0)\n"
                      "    " + WriteResult(clientFolder, "\"running\"") + "\n"
                      "});\n");
    ProgramRun client(kProgram, clientFolder.Run(), clientFolder.Runtime());
    ASSERT_TRUE(WaitUntilRunning(clientFolder));

    server.Signal(SIGTERM);
    const ProgramResult serverResult = server.Wait(30s);
    ASSERT_EQ(serverResult.exitCode, 0) << serverResult.errorOutput;
    std::this_thread::sleep_for(200ms);  // the leave notice arrives; the client goes on sending
    TestSupport::PacedLimit paced;
    const auto signalled = std::chrono::steady_clock::now();
    client.Signal(SIGTERM);
    const ProgramResult result = client.Wait(30s);
    const auto took = std::chrono::steady_clock::now() - signalled;
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    EXPECT_EQ(result.errorOutput.find("never returns"), std::string::npos) << result.errorOutput;
    // Well before the program's 2 s of grace would run out: what an idle machine does in 2 s.
    EXPECT_LT(took, paced.Limit(0s, 2s))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms, pace " << paced.Pace();
}

}  // namespace
