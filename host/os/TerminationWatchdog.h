#pragma once

// Makes sure a request to end the program ends it, even when a script never returns and so the
// loop that would answer the request never runs again.
//
// SIGTERM and SIGINT still go to the handler that was in place (the window layer turns them
// into the window's quit request). Where none was (the program started with the signal ignored,
// as a shell starts one in the background, or left at its default), the quit request given to
// Install runs instead, on the watcher thread. Besides, each one starts a 2 s deadline (sanitizer
// builds stretch it by their timing factor, as they stretch the tests' limits). Arm() starts the
// same deadline from ordinary code (shutdown waiting for the game thread), Disarm() ends an
// armed one that no signal started. When a deadline passes, the process leaves at once with a
// message on standard error and exit code 1: no destructor runs, since the thread that would
// have to finish is the one that never returns.
//
// Threads: Install once from the main thread, after the window layer has set up its own signal
// handling; Arm and Disarm from any thread. One watcher thread of its own, detached.
#include <functional>

namespace Host {

class TerminationWatchdog {
public:
    static constexpr int kGraceMilliseconds = 2000;
    static constexpr int kExitCode = 1;

    // requestQuit: asks the game to end normally; empty: a signal with no handler before ends
    // the process as it would have without the watchdog.
    static void Install(std::function<void()> requestQuit = {});
    static void Arm();
    static void Disarm();
};

}  // namespace Host
