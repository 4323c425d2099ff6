#include "host/os/TerminationWatchdog.h"

#include "host/progress/ScriptTime.h"

#include <SDL.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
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
constexpr long long kNanosecondsPerSecond = 1000000000LL;
constexpr long long kGraceNanoseconds = kBuildGraceMilliseconds * 1000000LL;
// How often the countdown looks whether a script runs, and the most one look counts: a busy
// machine wakes the watcher late, which still counts, but a process held up for longer (stopped,
// or not run at all) is not charged for the time it could not run.
constexpr long long kLookNanoseconds = 10'000'000LL;
constexpr long long kLongestLookNanoseconds = 250'000'000LL;

// Only async-signal-safe operations reach this state from a signal handler: lock-free atomics,
// clock_gettime and sem_post. Times are CLOCK_REALTIME nanoseconds, the clock sem_timedwait
// measures against; 0 is "never".
sem_t gWake;
std::atomic<bool> gInstalled{false};
std::atomic<long long> gRequestTime{0};  // the first request's
std::atomic<long long> gArmTime{0};
std::atomic<long long> gProgressTime{0};

std::atomic<bool> gArmed{false};
// A request the quit request has not been run for yet.
std::atomic<bool> gQuitWanted{false};
std::mutex gRequestQuitMutex;
std::function<void()> gRequestQuit;

long long Now()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

timespec ToTimespec(long long nanoseconds)
{
    timespec time{};
    time.tv_sec = static_cast<time_t>(nanoseconds / kNanosecondsPerSecond);
    time.tv_nsec = static_cast<long>(nanoseconds % kNanosecondsPerSecond);
    return time;
}

void OnTerminationSignal(int)
{
    const int savedErrno = errno;
    long long never = 0;
    gRequestTime.compare_exchange_strong(never, Now());
    gQuitWanted.store(true);
    ::sem_post(&gWake);
    errno = savedErrno;
}

// Runs on the watcher thread, never inside a signal handler.
[[noreturn]] void Leave()
{
    char message[200];
    const int length = std::snprintf(message, sizeof message,
                                     "vireo: the game did not end after the request to quit and made no progress "
                                     "for %d s (a script that never returns?); leaving\n",
                                     kBuildGraceMilliseconds / 1000);
    if (length > 0) {
        [[maybe_unused]] const ssize_t written =
            ::write(STDERR_FILENO, message, std::min(static_cast<size_t>(length), sizeof message - 1));
    }
    ::_exit(TerminationWatchdog::kExitCode);
}

void RequestQuitIfWanted()
{
    std::lock_guard lock(gRequestQuitMutex);
    if (gRequestQuit && gQuitWanted.exchange(false))
        gRequestQuit();
}

bool CountingDown()
{
    return gRequestTime.load() != 0 || gArmed.load();
}

// The countdown starts at the request, or at Arm when none came, and again at each progress.
long long CountdownStart()
{
    const long long request = gRequestTime.load();
    return std::max(request != 0 ? request : gArmTime.load(), gProgressTime.load());
}

void Watch()
{
    for (;;) {
        while (::sem_wait(&gWake) != 0) {
        }
        // Woken by a request, by Arm or by a new quit request: count down, unless disarmed.
        long long start = 0;
        long long scriptTime = 0;
        long long lastLook = Now();
        for (;;) {
            RequestQuitIfWanted();
            if (!CountingDown())
                break;
            // A wake before the look is due waits on for the same look: requests that keep
            // coming (a flood of signals) must not keep the countdown from ever looking. A clock
            // set back waits one look's time, not until it comes round again.
            const long long due = std::min(lastLook, Now()) + kLookNanoseconds;
            if (Now() < due) {
                const timespec next = ToTimespec(due);
                if (::sem_timedwait(&gWake, &next) == 0 || errno != ETIMEDOUT)
                    continue;
            }
            const long long now = Now();
            if (CountdownStart() != start) {
                start = CountdownStart();
                scriptTime = 0;
            }
            if (ThreadsRunningScripts() > 0)
                scriptTime += std::clamp(now - lastLook, 0LL, kLongestLookNanoseconds);
            lastLook = now;
            if (scriptTime >= kGraceNanoseconds && CountingDown())
                Leave();
        }
    }
}

}  // namespace

void TerminationWatchdog::Install()
{
    if (gInstalled.exchange(true))
        return;
    // The window layer would otherwise put its own handlers in place of left-default ones.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ::sem_init(&gWake, 0, 0);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &OnTerminationSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // In place of the default and of an ignored signal alike.
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    sigset_t requests;
    sigemptyset(&requests);
    sigaddset(&requests, SIGTERM);
    sigaddset(&requests, SIGINT);
    ::pthread_sigmask(SIG_UNBLOCK, &requests, nullptr);
    std::thread(Watch).detach();
}

void TerminationWatchdog::SetQuitRequest(std::function<void()> requestQuit)
{
    {
        std::lock_guard lock(gRequestQuitMutex);
        gRequestQuit = std::move(requestQuit);
    }
    if (gInstalled.load() && gQuitWanted.load())
        ::sem_post(&gWake);
}

bool TerminationWatchdog::QuitRequested()
{
    return gRequestTime.load() != 0;
}

void TerminationWatchdog::MarkProgress()
{
    gProgressTime.store(Now());
}

void TerminationWatchdog::Arm()
{
    if (!gInstalled.load() || gArmed.load())
        return;
    gArmTime.store(Now());
    gArmed.store(true);
    ::sem_post(&gWake);
}

void TerminationWatchdog::Disarm()
{
    if (gArmed.exchange(false))
        ::sem_post(&gWake);
}

}  // namespace Host
