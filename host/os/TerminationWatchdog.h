#pragma once

// Takes SIGTERM and SIGINT from the first moment of the program and makes sure a request to end
// it ends it, even when a script never returns and so the loop that would answer the request
// never runs again.
//
// Install, first thing in main, puts the process's own handlers in place, also where the
// program started with the signals ignored (as a shell starts one in the background) or
// blocked, and keeps the window layer from putting handlers of its own there. A request is
// kept: QuitRequested answers it from then on, and the quit request given to SetQuitRequest
// runs for it on the watcher thread, at once when the request came before.
//
// A request also starts a countdown of 2 s (sanitizer builds stretch it by their timing factor,
// as they stretch the tests' limits); so does Arm from ordinary code (shutdown waiting for the
// game thread) when no request came, and Disarm ends an armed one that no request started. Only
// time in which a script runs counts down (host/progress/ScriptTime.h says which threads do).
// The countdown starts again at each sign of progress
// (MarkProgress). When it runs out, the process leaves at once with a message on standard error
// and exit code 1: no destructor runs, since the thread that would have to finish is the one that
// never returns. Script time is taken by looking every few milliseconds, each look counting at
// most a quarter of a second: a process the machine holds up (or a stopped one) is not charged
// for the time it could not run.
//
// Threads: Install once from the main thread before it starts any other; SetQuitRequest from
// one thread; the rest from any thread. One watcher thread of its own, detached.
#include "host/progress/ScriptTime.h"

#include <functional>

namespace Host {

class TerminationWatchdog {
public:
    static constexpr int kGraceMilliseconds = 2000;
    static constexpr int kExitCode = 1;

    static void Install();
    // requestQuit asks the game to end normally.
    static void SetQuitRequest(std::function<void()> requestQuit);
    // A request to end has come since Install.
    static bool QuitRequested();
    // The program is still getting somewhere: the countdown starts again from now.
    static void MarkProgress();
    static void Arm();
    static void Disarm();

    // The program's own work and a script's run, as the countdown tells them apart.
    using OwnWork = EngineWork;
    using ScriptRuns = Host::ScriptRuns;
};

}  // namespace Host
