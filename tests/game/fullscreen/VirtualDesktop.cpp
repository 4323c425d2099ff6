#include "tests/game/fullscreen/VirtualDesktop.h"

#include "tests/support/TimingFactor.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The X window dump's header: 25 32-bit fields (then the window's name), one 12-byte entry per
// colour, then the pixels.
constexpr std::size_t kXwdHeaderFields = 25;
constexpr std::uint32_t kXwdVersion = 7;
constexpr std::uint32_t kXwdZPixmap = 2;
constexpr std::size_t kXwdColourBytes = 12;


std::string Run(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t read = 0;
        while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, read);
        pclose(pipe);
    }
    return output;
}

// Starts a program with its output thrown away and the environment variables given set; -1 when
// it cannot be started.
int Spawn(const std::vector<std::string>& arguments, const std::vector<std::pair<std::string, std::string>>& environment,
          int keptDescriptor = -1)
{
    const int pid = fork();
    if (pid != 0)
        return pid;
    for (const auto& [name, value] : environment)
        setenv(name.c_str(), value.c_str(), 1);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    for (int fd = 3; fd < 256; ++fd) {
        if (fd != keptDescriptor)
            close(fd);
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

void End(int& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::Scaled(5s);
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    pid = -1;
}

std::uint32_t Field(const std::string& bytes, std::size_t index, bool bigEndian)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[index * 4 + (bigEndian ? i : 3 - i)]);
    return value;
}

int NumberAfter(const std::string& text, const std::string& label)
{
    const std::size_t at = text.find(label);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + label.size());
}

}  // namespace

bool ProgramOnPath(const std::string& name)
{
    return std::system(("command -v " + name + " > /dev/null 2>&1").c_str()) == 0;
}

VirtualDesktop::VirtualDesktop(int width, int height, const std::string& windowManager)
{
    folder_ = (fs::temp_directory_path() /
               ("vireo-desktop-" + std::to_string(getpid()) + "-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
                  .string();
    fs::create_directories(folder_);
    for (const std::string& tool : {std::string("Xvfb"), std::string("xwininfo"), std::string("xprop"), windowManager}) {
        if (!tool.empty() && !ProgramOnPath(tool)) {
            failure_ = tool + " is not installed (scripts/setup installs it)";
            return;
        }
    }
    StartServer(width, height);
    if (failure_.empty() && !windowManager.empty())
        StartWindowManager(windowManager);
}

VirtualDesktop::~VirtualDesktop()
{
    End(windowManagerPid_);
    End(serverPid_);
    std::error_code error;
    fs::remove_all(folder_, error);
}

void VirtualDesktop::StartServer(int width, int height)
{
    // The server picks a free display number itself and writes it to the pipe once it is ready.
    int ready[2];
    if (pipe(ready) != 0) {
        failure_ = "no pipe for the X server";
        return;
    }
    serverPid_ = Spawn({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                        std::to_string(width) + "x" + std::to_string(height) + "x24", "-fbdir", folder_, "-nolisten",
                        "tcp", "-ardelay", "660", "-arinterval", "40"},
                       {}, ready[1]);
    close(ready[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::Scaled(10s);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd wait{ready[0], POLLIN, 0};
        if (poll(&wait, 1, 100) <= 0)
            continue;
        char c = 0;
        if (read(ready[0], &c, 1) != 1)
            break;
        number += c;
    }
    close(ready[0]);
    if (number.find('\n') == std::string::npos) {
        failure_ = "the X server did not start";
        return;
    }
    displayNumber_ = std::atoi(number.c_str());
}

void VirtualDesktop::StartWindowManager(const std::string& windowManager, bool waitUntilItRuns)
{
    std::vector<std::string> command{windowManager};
    if (windowManager == "twm") {
        // Without it twm waits for a click to place each new window.
        const std::string rc = folder_ + "/twmrc";
        std::ofstream(rc) << "RandomPlacement\n";
        command.insert(command.end(), {"-f", rc});
    }
    if (windowManager == "fluxbox") {
        // Its style would set a wallpaper with whatever image viewer it finds, late on a loaded
        // machine, and say so in a message window over the game when that viewer fails.
        fs::create_directories(folder_ + "/.fluxbox");
        std::ofstream(folder_ + "/.fluxbox/overlay") << "background: none\n";
    }
    if (windowManager == "metacity") {
        // Alone on the display: no session manager to register with.
        command.insert(command.end(), {"--replace", "--sm-disable"});
    }
    // Settings the managers write (fluxbox's, metacity's) go to the desktop's folder, and
    // metacity keeps its settings in memory rather than asking a settings service over a bus
    // that a headless machine does not run.
    windowManagerPid_ =
        Spawn(command, {{"DISPLAY", Display()}, {"HOME", folder_}, {"GSETTINGS_BACKEND", "memory"}});
    if (!waitUntilItRuns)
        return;
    // A manager that speaks the desktop hints names its check window on the root once it runs;
    // one that does not (twm) is given a moment to take the root.
    const bool announces = windowManager != "twm";
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::Scaled(announces ? 20s : 1s);
    while (std::chrono::steady_clock::now() < deadline) {
        if (announces &&
            Run("xprop -display " + Display() + " -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
                std::string::npos)
            return;
        if (waitpid(windowManagerPid_, nullptr, WNOHANG) != 0) {
            windowManagerPid_ = -1;
            failure_ = windowManager + " ended at once";
            return;
        }
        std::this_thread::sleep_for(50ms);
    }
    if (announces)
        failure_ = windowManager + " did not announce itself";
}

bool VirtualDesktop::MovePointer(int x, int y) const
{
    return Keys("mousemove " + std::to_string(x) + " " + std::to_string(y));
}

namespace {

// The screen read through the server itself: after a resize the server's screen file keeps the
// layout it was made with.
bool ShootThroughServer(const std::string& display, ShotFrame& frame)
{
    ::Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr)
        return false;
    const ::Window root = DefaultRootWindow(x);
    XWindowAttributes attributes{};
    XImage* image = nullptr;
    if (XGetWindowAttributes(x, root, &attributes) != 0)
        image = XGetImage(x, root, 0, 0, static_cast<unsigned>(attributes.width),
                          static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image != nullptr) {
        frame.width = attributes.width;
        frame.height = attributes.height;
        frame.pixels.assign(static_cast<std::size_t>(frame.width) * frame.height, 0);
        for (int y = 0; y < frame.height; ++y) {
            for (int x2 = 0; x2 < frame.width; ++x2)
                frame.pixels[static_cast<std::size_t>(y) * frame.width + x2] =
                    0xFF000000u | (static_cast<std::uint32_t>(XGetPixel(image, x2, y)) & 0xFFFFFFu);
        }
        XDestroyImage(image);
    }
    XCloseDisplay(x);
    return image != nullptr;
}

}  // namespace

bool VirtualDesktop::Shoot(ShotFrame& frame) const
{
    if (resized_)
        return ShootThroughServer(Display(), frame);
    // The server keeps its screen in this file, as an X window dump, always up to date.
    std::ifstream in(folder_ + "/Xvfb_screen0", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < kXwdHeaderFields * 4)
        return false;
    // The header is written in the byte order of the machine that wrote it.
    const bool bigEndian = Field(bytes, 1, true) == kXwdVersion;
    const std::uint32_t headerSize = Field(bytes, 0, bigEndian);
    const std::uint32_t format = Field(bytes, 2, bigEndian);
    const std::uint32_t width = Field(bytes, 4, bigEndian);
    const std::uint32_t height = Field(bytes, 5, bigEndian);
    const bool pixelsBigEndian = Field(bytes, 7, bigEndian) != 0;
    const std::uint32_t bitsPerPixel = Field(bytes, 11, bigEndian);
    const std::uint32_t bytesPerLine = Field(bytes, 12, bigEndian);
    const std::uint32_t colours = Field(bytes, 19, bigEndian);
    const std::size_t start = static_cast<std::size_t>(headerSize) + static_cast<std::size_t>(colours) * kXwdColourBytes;
    if (format != kXwdZPixmap || bitsPerPixel != 32 || width == 0 || height == 0 || bytesPerLine < width * 4 ||
        start + static_cast<std::size_t>(bytesPerLine) * height > bytes.size())
        return false;
    frame.width = static_cast<int>(width);
    frame.height = static_cast<int>(height);
    frame.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = start + static_cast<std::size_t>(y) * bytesPerLine + static_cast<std::size_t>(x) * 4;
            std::uint32_t pixel = 0;
            for (std::size_t i = 0; i < 4; ++i)
                pixel = pixel << 8 | static_cast<std::uint8_t>(bytes[at + (pixelsBigEndian ? i : 3 - i)]);
            frame.pixels[static_cast<std::size_t>(y) * width + x] = 0xFF000000u | (pixel & 0xFFFFFFu);
        }
    }
    return true;
}

void VirtualDesktop::Keep(const std::filesystem::path& png) const
{
    if (ProgramOnPath("convert"))
        std::system(("convert xwd:" + folder_ + "/Xvfb_screen0 " + png.string() + " > /dev/null 2>&1").c_str());
}

bool VirtualDesktop::PressAltEnter(const std::string& title) const
{
    // Held for a few ticks, so that the polled keyboard sees them too.
    return HoldAltEnter(title, 200ms);
}

bool VirtualDesktop::HoldAltEnter(const std::string& title, std::chrono::milliseconds held,
                                  std::chrono::milliseconds lead) const
{
    return Focus(title) &&
           Keys("keydown alt sleep " + std::to_string(static_cast<double>(lead.count()) / 1000.0) +
                " keydown Return sleep " + std::to_string(static_cast<double>(held.count()) / 1000.0) +
                " keyup Return sleep 0.1 keyup alt");
}

bool VirtualDesktop::HoldKey(const std::string& title, const std::string& key) const
{
    return Focus(title) && Keys("keydown " + key);
}

bool VirtualDesktop::ReleaseKey(const std::string& key) const
{
    return Keys("keyup " + key);
}

bool VirtualDesktop::SendMadeUpRelease(const std::string& title, unsigned long keysym) const
{
    const unsigned long window =
        std::strtoul(Run("DISPLAY=" + Display() + " xdotool search --name '^" + title + "$' 2>/dev/null").c_str(),
                     nullptr, 10);
    if (window == 0)
        return false;
    ::Display* display = XOpenDisplay(Display().c_str());
    if (display == nullptr)
        return false;
    XEvent release{};
    release.xkey.type = KeyRelease;
    release.xkey.display = display;
    release.xkey.window = window;
    release.xkey.root = DefaultRootWindow(display);
    release.xkey.time = CurrentTime;
    release.xkey.keycode = XKeysymToKeycode(display, keysym);
    release.xkey.same_screen = True;
    const bool sent = XSendEvent(display, window, True, KeyReleaseMask, &release) != 0;
    XCloseDisplay(display);  // flushes
    return sent;
}

bool VirtualDesktop::Focus(const std::string& title) const
{
    const std::string command =
        "DISPLAY=" + Display() + " xdotool search --name '^" + title + "$' windowfocus > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Keys go through the server's test extension, as a keyboard's would: given a window, the tool
// sends a key the window does not have the focus for as a made-up event straight to it, which
// leaves the key down in the server, repeating, when the focus is elsewhere for a moment.
bool VirtualDesktop::Keys(const std::string& commands) const
{
    return std::system(("DISPLAY=" + Display() + " xdotool " + commands + " > /dev/null 2>&1").c_str()) == 0;
}

bool VirtualDesktop::HoldWindowManager(std::chrono::milliseconds time) const
{
    if (windowManagerPid_ <= 0)
        return false;
    kill(windowManagerPid_, SIGSTOP);
    std::this_thread::sleep_for(time);
    kill(windowManagerPid_, SIGCONT);
    return true;
}

std::optional<WindowPlace> VirtualDesktop::FindWindow(const std::string& title) const
{
    const std::string info = Run("xwininfo -display " + Display() + " -name '" + title + "' 2>/dev/null");
    WindowPlace place{NumberAfter(info, "Absolute upper-left X:"), NumberAfter(info, "Absolute upper-left Y:"),
                      NumberAfter(info, "Width:"), NumberAfter(info, "Height:"),
                      info.find("Map State: IsViewable") != std::string::npos};
    if (place.width <= 0 || place.height <= 0)
        return std::nullopt;
    return place;
}

bool VirtualDesktop::StopWindowManager() const
{
    return windowManagerPid_ > 0 && kill(windowManagerPid_, SIGSTOP) == 0;
}

bool VirtualDesktop::LetWindowManagerGo() const
{
    return windowManagerPid_ > 0 && kill(windowManagerPid_, SIGCONT) == 0;
}

bool VirtualDesktop::KillWindowManager()
{
    if (windowManagerPid_ <= 0)
        return false;
    End(windowManagerPid_);
    return true;
}

std::string VirtualDesktop::ResizeScreen(int width, int height)
{
    resized_ = true;
    if (!ProgramOnPath("xrandr"))
        return "xrandr is not installed (scripts/setup installs it)";
    // The virtual server offers only the size it was made with: the new one is made a mode of its
    // one output first. Each call is its own client; the program keeps the server from resetting
    // in between.
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string xrandr = "xrandr -display " + Display();
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    const bool known = Run(xrandr + " 2>/dev/null").find(" " + size + " ") != std::string::npos;
    const std::string make = known ? "" :
        xrandr + " --newmode " + size + " 60 " + w + " " + w + " " + w + " " + w + " " + h + " " + h + " " + h + " " + h +
        " > /dev/null 2>&1 && " + xrandr + " --addmode screen " + size + " > /dev/null 2>&1 && ";
    if (std::system((make + xrandr + " --output screen --mode " + size + " --fb " + size + " > /dev/null 2>&1").c_str()) != 0)
        return "xrandr could not set the screen to " + size;
    return "";
}

std::string VirtualDesktop::WindowStates(const std::string& title) const
{
    return Run("xprop -display " + Display() + " -name '" + title + "' _NET_WM_STATE 2>/dev/null");
}

bool VirtualDesktop::MoveWindow(const std::string& title, int left, int top) const
{
    return std::system(("DISPLAY=" + Display() + " xdotool search --name '^" + title + "$' windowmove --sync " +
                        std::to_string(left) + " " + std::to_string(top) + " > /dev/null 2>&1")
                           .c_str()) == 0;
}

FullScreenRequestWatch::FullScreenRequestWatch(const VirtualDesktop& desktop)
    : display_(XOpenDisplay(desktop.Display().c_str()))
{
    if (display_ == nullptr)
        return;
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
}

FullScreenRequestWatch::~FullScreenRequestWatch()
{
    if (display_ != nullptr)
        XCloseDisplay(display_);
}

bool FullScreenRequestWatch::Wait(std::chrono::milliseconds limit)
{
    if (display_ == nullptr)
        return false;
    const Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
    const Atom fullScreen = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
    constexpr long kAdd = 1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        while (XPending(display_) > 0) {
            XEvent event{};
            XNextEvent(display_, &event);
            if (event.type == ClientMessage && event.xclient.message_type == state &&
                event.xclient.data.l[0] == kAdd &&
                (static_cast<Atom>(event.xclient.data.l[1]) == fullScreen ||
                 static_cast<Atom>(event.xclient.data.l[2]) == fullScreen))
                return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
}
