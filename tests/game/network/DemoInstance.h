#pragma once

// One instance of the game program running the network demo in a role, as `scripts/play ROLE`
// runs it: a process of its own, headless, with a runtime folder of its own. Its standard output
// goes to a file the test reads: the window titles (the test's boot script writes each new one
// there as "title: TEXT") and the demo's digest lines. Test thread only.

#include "tests/app/startup/ProgramRun.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace GameTests {

class DemoInstance {
public:
    // Starts program in folder (which holds the archives) with VIREO_ROLE=role; name tells this
    // instance's files in folder apart from the others'.
    DemoInstance(const std::filesystem::path& program, const std::filesystem::path& folder, const std::string& role,
                 const std::string& name);

    // Asks the program to end (SIGTERM) and waits for it, at most timeout (stretched by the
    // timing factor), killing it then; its exit code, or -1 when it had to be killed.
    int Stop(std::chrono::seconds timeout);

    // Every title the program has shown so far, oldest first.
    const std::vector<std::string>& Titles();
    // Waits until a title from index `from` on fulfils wanted, at most timeout (stretched by the
    // timing factor); that title's index, or -1.
    int WaitForTitle(const std::function<bool(const std::string&)>& wanted, std::size_t from,
                     std::chrono::seconds timeout);
    // The last titles and the standard error so far, for a failure's message.
    std::string Report();

private:
    // The output file's bytes from `from` on.
    std::string ReadOutput(std::size_t from) const;

    std::filesystem::path output_;
    std::string role_;
    std::unique_ptr<ProgramRun> run_;  // kills the program if it still runs
    std::size_t readBytes_ = 0;
    std::vector<std::string> titles_;
};

// The number in a title's "| NAME N |" field (the step, say); -1 when there is none.
long TitleNumber(const std::string& title, const std::string& name);

}  // namespace GameTests
