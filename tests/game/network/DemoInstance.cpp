/*
 * Runs one game instance as a child process and reads back what it writes to its output file.
 * Titles parses that file a piece at a time, resuming where the last call stopped. WaitForTitle,
 * Report and the free TitleNumber all build on that title list, and Stop ends the process through
 * the ProgramRun.
 */
#include "tests/game/network/DemoInstance.h"

#include "tests/support/TimingFactor.h"

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace GameTests {

namespace fs = std::filesystem;

DemoInstance::DemoInstance(const fs::path& program, const fs::path& folder, const std::string& role,
                           const std::string& name)
    : output_(folder / (name + ".out")), role_(name)
{
    // Each instance its own runtime folder, as separate users would have: the single-instance
    // lock lives there.
    const fs::path runtime = folder / (name + "-runtime");
    fs::create_directories(runtime);
    // Replaces the folder's permissions with read, write and search for the owner alone (0700).
    fs::permissions(runtime, fs::perms::owner_all);
    run_ = std::make_unique<ProgramRun>(program, folder, runtime, std::vector<int>{},
                                        std::vector<std::pair<std::string, std::string>>{{"VIREO_ROLE", role}}, output_);
}

int DemoInstance::Stop(std::chrono::seconds timeout)
{
    run_->Signal(SIGTERM);
    const ProgramResult result = run_->Wait(timeout);
    return result.exitCode;
}

std::string DemoInstance::ReadOutput(std::size_t from) const
{
    std::ifstream in(output_, std::ios::binary);
    // Starts at the first byte not yet taken as part of a whole line, since earlier bytes were
    // already parsed.
    in.seekg(static_cast<std::streamoff>(from));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::vector<std::string>& DemoInstance::Titles()
{
    // Only whole lines: the program may be writing the last one right now.
    const std::string output = ReadOutput(readBytes_);
    static const std::string kTitle = "title: ";
    std::size_t at = 0;
    for (std::size_t end = output.find('\n', at); end != std::string::npos; end = output.find('\n', at)) {
        const std::string line = output.substr(at, end - at);
        if (line.compare(0, kTitle.size(), kTitle) == 0)
            titles_.push_back(line.substr(kTitle.size()));
        at = end + 1;
    }
    // Advances only past whole lines. With "title: a\ntit" read, at is 9, so "tit" is read again
    // on the next call, once its newline has come.
    readBytes_ += at;
    return titles_;
}

int DemoInstance::WaitForTitle(const std::function<bool(const std::string&)>& wanted, std::size_t from,
                               std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::Scaled(timeout);
    std::size_t next = from;
    for (;;) {
        const std::vector<std::string>& titles = Titles();
        // next keeps its place across polls, so each title is tested once; the index returned
        // counts from the first title ever seen.
        for (; next < titles.size(); ++next) {
            if (wanted(titles[next]))
                return static_cast<int>(next);
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string DemoInstance::Report()
{
    const std::vector<std::string>& titles = Titles();
    std::string report = role_ + "'s last titles:\n";
    // Lists at most the last eight: with 10 titles, i starts at 2.
    for (std::size_t i = titles.size() > 8 ? titles.size() - 8 : 0; i < titles.size(); ++i)
        report += "  " + titles[i] + "\n";
    return report + role_ + "'s standard error:\n" + run_->ErrorOutputSoFar();
}

long TitleNumber(const std::string& title, const std::string& name)
{
    const std::string field = "| " + name + " ";
    const std::size_t at = title.find(field);
    if (at == std::string::npos)
        return -1;
    char* end = nullptr;
    const char* start = title.c_str() + at + field.size();
    // With name "step" and a title holding "| step 42 |", this parses 42 from just after the first
    // such field. A field followed by no digits, as in "| step x", leaves end at start and gives
    // -1.
    const long value = std::strtol(start, &end, 10);
    return end == start ? -1 : value;
}

}  // namespace GameTests
