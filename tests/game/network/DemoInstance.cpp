#include "tests/game/network/DemoInstance.h"

#include "tests/support/TimingFactor.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace GameTests {

namespace fs = std::filesystem;

namespace {

// Points the descriptor at a new file (child side, before exec).
void Redirect(int descriptor, const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        dup2(fd, descriptor);
        close(fd);
    }
}

}  // namespace

DemoInstance::DemoInstance(const fs::path& program, const fs::path& folder, const std::string& role,
                           const std::string& name)
    : output_(folder / (name + ".out")), errors_(folder / (name + ".err")), role_(name)
{
    // Each instance its own runtime folder, as separate users would have: the single-instance
    // lock lives there.
    const fs::path runtime = folder / (name + "-runtime");
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const std::string programPath = program.string();
    const std::string workingFolder = folder.string();
    const std::string runtimePath = runtime.string();
    const std::string outputPath = output_.string();
    const std::string errorPath = errors_.string();
    pid_ = fork();
    if (pid_ != 0)
        return;
    // Child: headless, so that no message box can wait for a click.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XDG_RUNTIME_DIR", runtimePath.c_str(), 1);
    setenv("VIREO_ROLE", role.c_str(), 1);
    Redirect(STDOUT_FILENO, outputPath);
    Redirect(STDERR_FILENO, errorPath);
    if (chdir(workingFolder.c_str()) != 0)
        _exit(127);
    execl(programPath.c_str(), programPath.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

DemoInstance::~DemoInstance()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

int DemoInstance::Stop(std::chrono::seconds timeout)
{
    if (pid_ <= 0)
        return -1;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::Scaled(timeout);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return -1;
}

std::string DemoInstance::Read(const fs::path& file, std::size_t from) const
{
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::vector<std::string>& DemoInstance::Titles()
{
    // Only whole lines: the program may be writing the last one right now.
    const std::string output = Read(output_, readBytes_);
    static const std::string kTitle = "title: ";
    std::size_t at = 0;
    for (std::size_t end = output.find('\n', at); end != std::string::npos; end = output.find('\n', at)) {
        const std::string line = output.substr(at, end - at);
        if (line.compare(0, kTitle.size(), kTitle) == 0)
            titles_.push_back(line.substr(kTitle.size()));
        at = end + 1;
    }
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
    for (std::size_t i = titles.size() > 8 ? titles.size() - 8 : 0; i < titles.size(); ++i)
        report += "  " + titles[i] + "\n";
    return report + role_ + "'s standard error:\n" + Read(errors_);
}

long TitleNumber(const std::string& title, const std::string& name)
{
    const std::string field = "| " + name + " ";
    const std::size_t at = title.find(field);
    if (at == std::string::npos)
        return -1;
    char* end = nullptr;
    const char* start = title.c_str() + at + field.size();
    const long value = std::strtol(start, &end, 10);
    return end == start ? -1 : value;
}

}  // namespace GameTests
