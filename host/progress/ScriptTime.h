#pragma once

// Which threads run a script now. The termination watchdog counts down only while one does:
// the program's own work (start-up, a screen-mode switch, a frame's device calls, any engine call
// a script makes, shutdown) ends by itself, however slow a loaded machine makes it, and only a
// script that runs on is not progress.
//
// A thread runs a script while a ScriptRuns of its lives and no EngineWork made after it does.
// The engine marks each call into a script with a ScriptRuns (also a script's wait through the
// engine's Sleep: the wait is the script's) and each call of a script into the engine with an
// EngineWork. Each object belongs to the thread that made it; any thread may make them.

namespace Host {

class ScriptRuns {
public:
    ScriptRuns();
    ~ScriptRuns();
    ScriptRuns(const ScriptRuns&) = delete;
    ScriptRuns& operator=(const ScriptRuns&) = delete;

private:
    bool wasScript_;
};

class EngineWork {
public:
    EngineWork();
    ~EngineWork();
    EngineWork(const EngineWork&) = delete;
    EngineWork& operator=(const EngineWork&) = delete;

private:
    bool wasScript_;
};

// How many threads run a script now. Any thread; lock-free.
int ThreadsRunningScripts();

}  // namespace Host
