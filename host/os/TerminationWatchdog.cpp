#include "host/os/TerminationWatchdog.h"

#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

// Sanitizer builds run the program several times slower, its shutdown too: the grace stretches by
// the factor CMake sets for them (1 otherwise).
#ifndef VIREO_TIMING_FACTOR
#define VIREO_TIMING_FACTOR 1
#endif

namespace Host {
namespace {

constexpr int kBuildGraceMilliseconds = TerminationWatchdog::kGraceMilliseconds * VIREO_TIMING_FACTOR;

// Only async-signal-safe operations reach this state from a signal handler: lock-free atomics
// and sem_post.
sem_t gWake;
std::atomic<bool> gInstalled{false};
std::atomic<bool> gSignalled{false};
std::atomic<bool> gArmed{false};
// Set by a signal that had no handler of its own before; the watcher thread then asks to quit.
std::atomic<bool> gQuitWanted{false};
std::atomic<bool> gHasRequestQuit{false};
std::function<void()> gRequestQuit;  // written once by Install, before any handler runs
// When the first signal came (CLOCK_REALTIME seconds, nanoseconds): the grace is counted from
// there, not from when the watcher thread got to run.
std::atomic<long long> gSignalSeconds{0};
std::atomic<long> gSignalNanoseconds{0};
struct sigaction gOwnAction;
struct sigaction gPreviousTerm;
struct sigaction gPreviousInt;

void CallPrevious(const struct sigaction& previous, int signalNumber, siginfo_t* info, void* context)
{
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signalNumber, info, context);
    } else if (previous.sa_handler == SIG_DFL || previous.sa_handler == SIG_IGN || previous.sa_handler == nullptr) {
        // Nothing turns the signal into a quit request: the watcher thread asks for one.
        if (gHasRequestQuit.load()) {
            gQuitWanted.store(true);
            ::sem_post(&gWake);
        } else if (previous.sa_handler == SIG_DFL) {
            ::signal(signalNumber, SIG_DFL);
            ::raise(signalNumber);
        }
    } else {
        previous.sa_handler(signalNumber);
    }
}

void OnTerminationSignal(int signalNumber, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    if (!gSignalled.load()) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);  // async-signal-safe
        gSignalSeconds.store(now.tv_sec);
        gSignalNanoseconds.store(now.tv_nsec);
    }
    gSignalled.store(true);
    ::sem_post(&gWake);
    CallPrevious(signalNumber == SIGINT ? gPreviousInt : gPreviousTerm, signalNumber, info, context);
    // The previous handler may have put itself back in place; a later signal must reach us too.
    ::sigaction(signalNumber, &gOwnAction, nullptr);
    errno = savedErrno;
}

timespec GraceDeadline()
{
    timespec deadline{};
    ::clock_gettime(CLOCK_REALTIME, &deadline);  // sem_timedwait measures against this clock
    if (gSignalled.load() && gSignalSeconds.load() != 0) {
        deadline.tv_sec = static_cast<time_t>(gSignalSeconds.load());
        deadline.tv_nsec = gSignalNanoseconds.load();
    }
    deadline.tv_sec += kBuildGraceMilliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(kBuildGraceMilliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

// Runs on the watcher thread, never inside a signal handler.
[[noreturn]] void Leave()
{
    char message[160];
    const int length = std::snprintf(
        message, sizeof message,
        "vireo: the game did not end within %d s of the request to quit (a script that never returns?); leaving\n",
        kBuildGraceMilliseconds / 1000);
    if (length > 0) {
        [[maybe_unused]] const ssize_t written =
            ::write(STDERR_FILENO, message, std::min(static_cast<size_t>(length), sizeof message - 1));
    }
    ::_exit(TerminationWatchdog::kExitCode);
}

void RequestQuitIfWanted()
{
    if (gQuitWanted.exchange(false))
        gRequestQuit();
}

void Watch()
{
    for (;;) {
        while (::sem_wait(&gWake) != 0) {
        }
        RequestQuitIfWanted();
        // Woken by a signal or by Arm: count down, unless disarmed meanwhile.
        const timespec deadline = GraceDeadline();
        for (;;) {
            if (!gSignalled.load() && !gArmed.load())
                break;
            if (::sem_timedwait(&gWake, &deadline) != 0 && errno == ETIMEDOUT) {
                if (gSignalled.load() || gArmed.load())
                    Leave();
                break;
            }
            RequestQuitIfWanted();
        }
    }
}

}  // namespace

void TerminationWatchdog::Install(std::function<void()> requestQuit)
{
    if (gInstalled.exchange(true))
        return;
    gRequestQuit = std::move(requestQuit);
    gHasRequestQuit.store(static_cast<bool>(gRequestQuit));
    ::sem_init(&gWake, 0, 0);
    std::thread(Watch).detach();
    std::memset(&gOwnAction, 0, sizeof gOwnAction);
    gOwnAction.sa_sigaction = &OnTerminationSignal;
    gOwnAction.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&gOwnAction.sa_mask);
    ::sigaction(SIGTERM, &gOwnAction, &gPreviousTerm);
    ::sigaction(SIGINT, &gOwnAction, &gPreviousInt);
}

void TerminationWatchdog::Arm()
{
    if (!gInstalled.load() || gArmed.exchange(true))
        return;
    ::sem_post(&gWake);
}

void TerminationWatchdog::Disarm()
{
    if (gArmed.exchange(false))
        ::sem_post(&gWake);
}

}  // namespace Host
