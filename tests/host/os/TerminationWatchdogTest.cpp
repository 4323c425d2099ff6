#include "host/os/TerminationWatchdog.h"

#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <ostream>
#include <thread>

namespace {

using namespace std::chrono_literals;

const auto kGrace = TestSupport::Scaled(std::chrono::milliseconds(Host::TerminationWatchdog::kGraceMilliseconds));

// Waits for ever: only the watchdog can end the process now.
[[noreturn]] void Hang()
{
    for (;;)
        std::this_thread::sleep_for(1s);
}

// Stops the whole process for the time, as a machine too busy to run it would: a child sends it
// SIGSTOP and, after the time, SIGCONT.
void HoldUp(std::chrono::milliseconds time)
{
    const pid_t self = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::kill(self, SIGSTOP);
        ::usleep(static_cast<useconds_t>(std::chrono::microseconds(time).count()));
        ::kill(self, SIGCONT);
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
}

struct WatchdogCase {
    const char* name;
    std::function<void()> afterRequest;  // runs once SIGTERM has come; the process ends after it
    int exitCode;
    const char* errorOutput;  // a regular expression
};

void PrintTo(const WatchdogCase& watchdogCase, std::ostream* out)
{
    *out << watchdogCase.name;
}

// Each case runs in a process of its own: the watchdog takes the signals of the whole process
// and may end it.
class TerminationWatchdogDeathTest : public ::testing::TestWithParam<WatchdogCase> {};

TEST_P(TerminationWatchdogDeathTest, EndsTheProcessOnlyWhenNothingGetsSomewhereForTheGrace)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Host::TerminationWatchdog::Install();
            ::raise(SIGTERM);
            GetParam().afterRequest();
            ::_exit(0);
        },
        ::testing::ExitedWithCode(GetParam().exitCode), GetParam().errorOutput);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminationWatchdogDeathTest,
    ::testing::Values(
        WatchdogCase{"no_progress",
                     [] {
                         Host::TerminationWatchdog::ScriptRuns script;
                         Hang();
                     },
                     Host::TerminationWatchdog::kExitCode, "did not end"},
        // Progress every tenth of the grace, for twice the grace.
        WatchdogCase{"progress",
                     [] {
                         Host::TerminationWatchdog::ScriptRuns script;
                         for (auto spent = 0ms; spent < 2 * kGrace; spent += kGrace / 10) {
                             Host::TerminationWatchdog::MarkProgress();
                             std::this_thread::sleep_for(kGrace / 10);
                         }
                     },
                     0, ""},
        // The program's own work, outside any script (start-up, shutdown) or called by one.
        WatchdogCase{"own_work",
                     [] { std::this_thread::sleep_for(2 * kGrace); },
                     0, ""},
        WatchdogCase{"engine_call_of_a_script",
                     [] {
                         Host::TerminationWatchdog::ScriptRuns script;
                         Host::TerminationWatchdog::OwnWork work;
                         std::this_thread::sleep_for(2 * kGrace);
                     },
                     0, ""},
        // Own work only holds the countdown while it lasts.
        WatchdogCase{"own_work_then_nothing",
                     [] {
                         Host::TerminationWatchdog::ScriptRuns script;
                         { Host::TerminationWatchdog::OwnWork work; }
                         Hang();
                     },
                     Host::TerminationWatchdog::kExitCode, "did not end"},
        // A script the engine calls back from its own work counts down again.
        WatchdogCase{"script_called_back_from_own_work",
                     [] {
                         Host::TerminationWatchdog::OwnWork work;
                         Host::TerminationWatchdog::ScriptRuns script;
                         Hang();
                     },
                     Host::TerminationWatchdog::kExitCode, "did not end"},
        // Another thread's script counts as well as this one's.
        WatchdogCase{"script_of_another_thread",
                     [] {
                         std::thread([] {
                             Host::TerminationWatchdog::ScriptRuns script;
                             Hang();
                         }).detach();
                         Hang();
                     },
                     Host::TerminationWatchdog::kExitCode, "did not end"},
        // Requests that keep coming (faster than the countdown looks) still leave a script that
        // runs on to be ended.
        WatchdogCase{"requests_keep_coming",
                     [] {
                         Host::TerminationWatchdog::ScriptRuns script;
                         const auto end = std::chrono::steady_clock::now() + 3 * kGrace;
                         while (std::chrono::steady_clock::now() < end)
                             ::raise(SIGTERM);
                     },
                     Host::TerminationWatchdog::kExitCode, "did not end"},
        // A held-up process (stopped for twice the grace while a script runs) is not charged
        // for the time it could not run.
        WatchdogCase{"held_up_process",
                     [] {
                         Host::TerminationWatchdog::ScriptRuns script;
                         std::this_thread::sleep_for(kGrace / 4);
                         HoldUp(2 * kGrace);
                         std::this_thread::sleep_for(kGrace / 4);
                     },
                     0, ""}),
    [](const ::testing::TestParamInfo<WatchdogCase>& info) { return std::string(info.param.name); });

// A request kept from before the quit request was given is passed on once it is, also for a
// signal the process started out ignoring.
TEST(TerminationWatchdogDeathTest, AnEarlyRequestIsPassedOnOnceTheQuitRequestIsGiven)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::signal(SIGINT, SIG_IGN);
            Host::TerminationWatchdog::Install();
            ::raise(SIGINT);
            if (!Host::TerminationWatchdog::QuitRequested())
                ::_exit(2);
            std::promise<void> asked;
            Host::TerminationWatchdog::SetQuitRequest([&asked] { asked.set_value(); });
            ::_exit(asked.get_future().wait_for(kGrace / 2) == std::future_status::ready ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

// The watcher looks at the game thread's script time, its progress and its arming while that
// thread enters and leaves scripts and engine work many thousands of times, as shutdown and a
// request to end come and go: a game that gets somewhere all the while is never ended, and
// (under ThreadSanitizer) nothing the two threads share is raced on.
TEST(TerminationWatchdogDeathTest, AGameThatKeepsGettingSomewhereIsLeftToEndThroughManyScriptCalls)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr int kRounds = 100000;
    constexpr int kRoundsArmed = 100;
    EXPECT_EXIT(
        {
            Host::TerminationWatchdog::Install();
            std::promise<void> asked;
            Host::TerminationWatchdog::SetQuitRequest([&asked] { asked.set_value(); });
            for (int round = 0; round < kRounds; ++round) {
                if (round % kRoundsArmed == 0)
                    Host::TerminationWatchdog::Arm();
                if (round == kRounds / 2)
                    ::raise(SIGTERM);
                {
                    Host::TerminationWatchdog::ScriptRuns script;
                    Host::TerminationWatchdog::ScriptRuns nested;
                    Host::TerminationWatchdog::OwnWork work;
                    Host::TerminationWatchdog::ScriptRuns calledBack;
                }
                Host::TerminationWatchdog::MarkProgress();
                if (round % kRoundsArmed == kRoundsArmed - 1)
                    Host::TerminationWatchdog::Disarm();
            }
            ::_exit(asked.get_future().wait_for(kGrace / 2) == std::future_status::ready ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
