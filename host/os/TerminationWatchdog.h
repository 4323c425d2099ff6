#pragma once

// Makes sure a request to end the program ends it, even when a script never returns and so the
// loop that would answer the request never runs again.
//
// SIGTERM and SIGINT still go to the handler that was in place (the window layer turns them
// into the window's quit request); besides, each one starts a 2 s deadline. Arm() starts the
// same deadline from ordinary code (shutdown waiting for the game thread), Disarm() ends an
// armed one that no signal started. When a deadline passes, the process leaves at once with a
// message on standard error and exit code 1: no destructor runs, since the thread that would
// have to finish is the one that never returns.
//
// Threads: Install once from the main thread, after the window layer has set up its own signal
// handling; Arm and Disarm from any thread. One watcher thread of its own, detached.
namespace Host {

class TerminationWatchdog {
public:
    static constexpr int kGraceMilliseconds = 2000;
    static constexpr int kExitCode = 1;

    static void Install();
    static void Arm();
    static void Disarm();
};

}  // namespace Host
