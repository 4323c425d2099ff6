#include "tests/app/startup/GameFolder.h"
#include "tests/app/startup/ProgramRun.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The quit grace for a script that never returns, in a normal build.
constexpr auto kGrace = 2s;

// Background jobs of a shell start with SIGINT ignored.
const std::vector<int> kBackgroundJob = {SIGINT};

std::string Describe(const ProgramResult& result)
{
    return "exit code " + std::to_string(result.exitCode) + ", ending signal " +
           std::to_string(result.endingSignal) + (result.timedOut ? " (still running: killed)" : "") +
           ", after " + std::to_string(result.elapsed.count()) + " ms\n" + result.errorOutput;
}

// A game that never ends by itself: only a request from outside ends it.
std::string EndlessGame(const GameFolder& folder)
{
    return WriteResult(folder, "\"booted\"") + "\norrery.SetGlobalUpdateFunction(function() {});\n";
}

struct StartupPointCase {
    const char* name;
    const char* point;  // where the program stops itself until the signal is on its way
    int signalNumber;
    std::vector<int> ignoredAtStart;
};

void PrintTo(const StartupPointCase& request, std::ostream* out)
{
    *out << request.name;
}

class StartupSignalTest : public ::testing::TestWithParam<StartupPointCase> {};

// A request to end that comes at any moment of start-up ends the program normally, at its next
// step, however it was started.
TEST_P(StartupSignalTest, ARequestAtThisMomentEndsTheProgramNormally)
{
    const StartupPointCase& request = GetParam();
    GameFolder folder;
    folder.Pack(EndlessGame(folder));
    ProgramRun run(GameProgram(), folder.Run(), folder.Runtime(), request.ignoredAtStart,
                   {{"VIREO_STOP_AT", request.point}});
    ASSERT_TRUE(run.WaitUntilStopped(30s)) << Describe(run.Wait(1s));
    // Pending while the program is stopped, handled as it goes on from the point.
    run.SignalMainThread(request.signalNumber);
    run.Continue();
    const ProgramResult result = run.Wait(30s);
    EXPECT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(result.errorOutput.find("did not end"), std::string::npos) << result.errorOutput;
    // Every point comes before the boot script, which then does not begin.
    EXPECT_EQ(folder.ReadOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Points, StartupSignalTest,
    ::testing::Values(StartupPointCase{"main_sigterm", "main", SIGTERM, {}},
                      StartupPointCase{"main_sigint_background", "main", SIGINT, kBackgroundJob},
                      StartupPointCase{"main_sigterm_ignored", "main", SIGTERM, {SIGINT, SIGTERM}},
                      StartupPointCase{"archive_sigterm", "archive", SIGTERM, {}},
                      StartupPointCase{"archive_sigint_background", "archive", SIGINT, kBackgroundJob},
                      StartupPointCase{"window_sigterm", "window", SIGTERM, {}},
                      StartupPointCase{"window_sigint_background", "window", SIGINT, kBackgroundJob},
                      StartupPointCase{"boot_sigterm", "boot", SIGTERM, {}},
                      StartupPointCase{"boot_sigint_background", "boot", SIGINT, kBackgroundJob}),
    [](const ::testing::TestParamInfo<StartupPointCase>& info) { return std::string(info.param.name); });

// A named pipe the boot script waits on: the test holds the script at a known line.
class Gate {
public:
    explicit Gate(std::filesystem::path path) : path_(std::move(path))
    {
        EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    }
    ~Gate()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // True once the script has opened the pipe to read from it (up to timeout).
    bool WaitForReader(std::chrono::seconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + TestSupport::Scaled(timeout);
        while (std::chrono::steady_clock::now() < deadline) {
            fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd_ >= 0)
                return true;
            if (errno != ENXIO)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    // Lets the waiting script go on.
    void Open() { EXPECT_EQ(::write(fd_, "x", 1), 1); }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

struct BootRequestCase {
    const char* name;
    int signalNumber;
    std::vector<int> ignoredAtStart;
};

void PrintTo(const BootRequestCase& request, std::ostream* out)
{
    *out << request.name;
}

class SlowBootSignalTest : public ::testing::TestWithParam<BootRequestCase> {};

// A boot script that takes twice the grace but keeps going on to new lines is not taken for one
// that never returns: it runs to its end, then the game ends normally.
TEST_P(SlowBootSignalTest, ARequestDuringABootThatMakesProgressEndsTheProgramNormally)
{
    const BootRequestCase& request = GetParam();
    GameFolder folder;
    Gate gate(folder.Run() / "gate");
    std::string boot = "{ local gate = file(\"" + gate.Path().string() + "\", \"r\"); gate.readn('c'); gate.close(); }\n";
    const auto bootLength = 2 * TestSupport::Scaled(std::chrono::duration_cast<std::chrono::milliseconds>(kGrace));
    for (auto slept = 0ms; slept < bootLength; slept += 100ms)
        boot += "libzan.Sleep(100);\n";
    folder.Pack(boot + EndlessGame(folder));
    ProgramRun run(GameProgram(), folder.Run(), folder.Runtime(), request.ignoredAtStart);
    ASSERT_TRUE(gate.WaitForReader(30s)) << Describe(run.Wait(1s));
    // The script is at its first line, waiting for the gate.
    run.SignalMainThread(request.signalNumber);
    gate.Open();
    const ProgramResult result = run.Wait(60s);
    EXPECT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(folder.ReadOutput(), "booted");
    EXPECT_EQ(result.errorOutput.find("did not end"), std::string::npos) << result.errorOutput;
}

INSTANTIATE_TEST_SUITE_P(Requests, SlowBootSignalTest,
                         ::testing::Values(BootRequestCase{"sigterm", SIGTERM, {}},
                                           BootRequestCase{"sigint_background", SIGINT, kBackgroundJob}),
                         [](const ::testing::TestParamInfo<BootRequestCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
