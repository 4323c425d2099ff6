#include "host/os/Timer.h"

#include <sys/prctl.h>

#include <chrono>
#include <thread>

namespace {

constexpr unsigned long kTimerSlackNs = 1000;

std::chrono::steady_clock::time_point ProcessStart()
{
    static const auto start = std::chrono::steady_clock::now();
    return start;
}

}  // namespace

DWORD timeGetTime()
{
    const auto elapsed = std::chrono::steady_clock::now() - ProcessStart();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    // Start at 1 so that a caller storing 0 as "never" is not confused at start; 0 can still
    // come back after a full wrap, which is 49.7 days away.
    const DWORD value = static_cast<DWORD>(ms) + 1;
    return value == 0 ? 1 : value;
}

UINT timeBeginPeriod(UINT)
{
    ProcessStart();
    // The calling thread's timed waits may otherwise end up to 50 us late (timer slack), which
    // the game loop's deadlines would lose on every iteration.
    prctl(PR_SET_TIMERSLACK, kTimerSlackNs, 0, 0, 0);
    return 0;  // TIMERR_NOERROR
}

void Sleep(DWORD milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
