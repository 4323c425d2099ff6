#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// Runs the game program headless in a folder of its own, as a separate process.
struct ProgramResult {
    int exitCode = -1;  // -1 when it had to be killed or did not start
    std::string errorOutput;
    std::chrono::milliseconds elapsed{0};
};

class ProgramRun {
public:
    // Starts program with the working folder and a private per-user runtime folder; standard
    // error goes to a file in the working folder. The signals given start out ignored, as they
    // do for a program a shell starts in the background.
    ProgramRun(const std::filesystem::path& program, const std::filesystem::path& workingFolder,
               const std::filesystem::path& runtimeFolder, const std::vector<int>& ignoredSignals = {});
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Sends a signal to the running program.
    void Signal(int signalNumber);
    // What the program has written to standard error so far.
    std::string ErrorOutputSoFar() const;
    // Waits for the end (killing the program after timeout).
    ProgramResult Wait(std::chrono::seconds timeout);

private:
    int pid_ = -1;
    std::filesystem::path errorFile_;
    std::chrono::steady_clock::time_point start_;
};
