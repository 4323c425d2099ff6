/*
 * Starts the game as a child process with fork and exec, then lets a test signal it, watch it stop
 * and reap it. pid_ turns -1 once the child is reaped; ended_ and status_ carry an end that
 * WaitUntilStopped already reaped over to Wait, since a child can be reaped only once. Standard
 * error goes to a file in the working folder named by process id and clock count, read by
 * ErrorOutputSoFar and Wait. The destructor kills and reaps a child no Wait has reaped.
 */
#include "tests/app/startup/ProgramRun.h"

#include "tests/support/TimingFactor.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Points the descriptor at a new file (child side, before exec).
void Redirect(int descriptor, const std::string& path)
{
    // If open fails the descriptor keeps what it was inherited as.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        dup2(fd, descriptor);
        close(fd);
    }
}

}  // namespace

ProgramRun::ProgramRun(const std::filesystem::path& program, const std::filesystem::path& workingFolder,
                       const std::filesystem::path& runtimeFolder, const std::vector<int>& ignoredSignals,
                       const std::vector<std::pair<std::string, std::string>>& environment,
                       const std::filesystem::path& outputFile)
    : errorFile_(workingFolder / ("stderr-" + std::to_string(getpid()) + "-" +
                                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                                  ".txt")),
      start_(std::chrono::steady_clock::now())
{
    // Converted before fork, so the child only uses strings already made.
    const std::string programPath = program.string();
    const std::string folder = workingFolder.string();
    const std::string runtime = runtimeFolder.string();
    const std::string errors = errorFile_.string();
    const std::string output = outputFile.string();
    // On a failed fork pid_ is -1: every method then does nothing, and Wait answers at once with
    // exit code -1.
    pid_ = fork();
    if (pid_ != 0)
        return;
    // Child: no display of any kind, so no message box can wait for a click.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // Set after the defaults above, so a given variable can override any of them.
    for (const auto& [name, value] : environment)
        setenv(name.c_str(), value.c_str(), 1);
    Redirect(STDERR_FILENO, errors);
    if (!output.empty())
        Redirect(STDOUT_FILENO, output);
    // A failed chdir or exec ends the child with 127, which Wait reports as exit code 127.
    if (chdir(folder.c_str()) != 0)
        _exit(127);
    // An ignored signal stays ignored across exec.
    for (const int ignored : ignoredSignals)
        signal(ignored, SIG_IGN);
    execl(programPath.c_str(), programPath.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

ProgramRun::~ProgramRun()
{
    // Blocking waitpid after SIGKILL reaps the child so it does not linger as a zombie.
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void ProgramRun::Signal(int signalNumber)
{
    if (pid_ > 0 && !ended_)
        kill(pid_, signalNumber);
}

void ProgramRun::SignalMainThread(int signalNumber)
{
    // The main thread's id is the process id.
    if (pid_ > 0 && !ended_)
        syscall(SYS_tgkill, pid_, pid_, signalNumber);
}

bool ProgramRun::WaitUntilStopped(std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::Scaled(timeout);
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // WUNTRACED makes a stopped child reportable; WNOHANG keeps the poll from blocking.
        const int done = waitpid(pid_, &status, WNOHANG | WUNTRACED);
        if (done == pid_ && WIFSTOPPED(status))
            return true;
        if (done == pid_) {
            // Ended before it stopped: Wait reports how.
            status_ = status;
            ended_ = true;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void ProgramRun::Continue()
{
    if (pid_ > 0 && !ended_)
        kill(pid_, SIGCONT);
}

std::string ProgramRun::ErrorOutputSoFar() const
{
    std::ifstream errors(errorFile_);
    std::ostringstream text;
    text << errors.rdbuf();
    return text.str();
}

ProgramResult ProgramRun::Wait(std::chrono::seconds timeout)
{
    ProgramResult result;
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::Scaled(timeout);
    // Starts from the status WaitUntilStopped stored, used when ended_ skips waitpid.
    int status = status_;
    while (pid_ > 0) {
        const int done = ended_ ? pid_ : waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            if (WIFEXITED(status))
                result.exitCode = WEXITSTATUS(status);
            if (WIFSIGNALED(status))
                result.endingSignal = WTERMSIG(status);
            break;
        }
        // On timeout exitCode stays -1, endingSignal is SIGKILL and timedOut is set.
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            result.endingSignal = SIGKILL;
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Counted from construction, so it covers the whole run and not just this Wait.
    result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
    std::ifstream errors(errorFile_);
    std::ostringstream text;
    text << errors.rdbuf();
    result.errorOutput = text.str();
    return result;
}
