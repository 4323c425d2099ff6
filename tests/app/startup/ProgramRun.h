#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Runs the game program headless in a folder of its own, as a separate process.
struct ProgramResult {
    int exitCode = -1;  // -1 when it had to be killed, was ended by a signal or did not start
    int endingSignal = 0;  // the signal that ended it (SIGKILL when Wait had to kill it)
    bool timedOut = false;  // Wait had to kill it
    std::string errorOutput;
    std::chrono::milliseconds elapsed{0};
};

class ProgramRun {
public:
    // Starts program with the working folder and a private per-user runtime folder; standard
    // error goes to a file in the working folder. The signals given start out ignored, as they
    // do for a program a shell starts in the background; the environment variables given are set.
    // Standard output goes to outputFile when one is named.
    ProgramRun(const std::filesystem::path& program, const std::filesystem::path& workingFolder,
               const std::filesystem::path& runtimeFolder, const std::vector<int>& ignoredSignals = {},
               const std::vector<std::pair<std::string, std::string>>& environment = {},
               const std::filesystem::path& outputFile = {});
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Sends a signal to the running program.
    void Signal(int signalNumber);
    // Sends a signal to the program's main thread only: it is handled there before the thread
    // goes on, where a signal to the process may be taken up by another thread a little later.
    void SignalMainThread(int signalNumber);
    // Waits until the program has stopped itself (SIGSTOP; up to timeout): false when it ended
    // or did not stop in time.
    bool WaitUntilStopped(std::chrono::seconds timeout);
    // Lets a stopped program go on (SIGCONT).
    void Continue();
    // What the program has written to standard error so far.
    std::string ErrorOutputSoFar() const;
    // Waits for the end (killing the program after timeout).
    ProgramResult Wait(std::chrono::seconds timeout);

private:
    int pid_ = -1;
    // Set when WaitUntilStopped saw the program end instead, with the end's wait status.
    bool ended_ = false;
    int status_ = 0;
    std::filesystem::path errorFile_;
    std::chrono::steady_clock::time_point start_;
};
