// vireo-shot: runs the game of the current folder's vireo.pak headless through the program's own
// start-up (so data/script/boot.nut runs), then N ticks each followed by its frame with no pacing,
// writes the last frame as PNG and shuts the game down normally. A game that ends itself ends the
// run early. --press holds a DirectInput key down during the given ticks (first tick is 1) through
// synthetic keyboard events. --paced gives every tick and frame at least the game loop's 16 ms,
// so that work on other threads (effects stepped by their loader) keeps up as in the program.
// --shot writes the frame of a chosen tick as well, so a run can show several moments.
// Usage: vireo-shot [--ticks N] [--size WxH] [--press TICK[-LAST]:KEY]... [--shot TICK:PNG]... [--paced] OUT.png

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

#include "core/files/PackageFileSystem.h"
#include "app/game/AppState.h"
#include "app/game/GameThread.h"
#include "app/startup/Startup.h"
#include "app/system/System.h"
#include "app/window/GameWindow.h"
#include "host/d3d9/Screenshot.h"
#include "host/input/SyntheticKeys.h"
#include "host/os/TerminationWatchdog.h"
#include "platform/graphics/ID3D9Device.h"
#include "platform/graphics/IGraphics.h"
#include "tools/usage/ToolUsage.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDefaultTicks = 60;
constexpr int kMostTicks = 1'000'000;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr std::chrono::milliseconds kPacedIteration{16};

struct Press {
    int first = 0;
    int last = 0;
    int key = 0;
};

struct Options {
    int ticks = kDefaultTicks;
    int width = AppState::kLogicalWidth;
    int height = AppState::kLogicalHeight;
    std::vector<Press> presses;
    std::vector<std::pair<int, std::string>> shots;  // tick, PNG written after its frame
    bool paced = false;
    const char* output = nullptr;
};

bool ParseInt(const char* text, int low, int high, int& value)
{
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 0);
    if (end == text || *end != '\0' || parsed < low || parsed > high)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// "TICK:KEY" or "FIRST-LAST:KEY".
bool ParsePress(const std::string& text, Press& press)
{
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string ticks = text.substr(0, colon);
    const auto dash = ticks.find('-');
    const std::string first = ticks.substr(0, dash);
    const std::string last = dash == std::string::npos ? first : ticks.substr(dash + 1);
    return ParseInt(first.c_str(), 1, kMostTicks, press.first) && ParseInt(last.c_str(), press.first, kMostTicks, press.last) &&
           ParseInt(text.c_str() + colon + 1, 1, 255, press.key);
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--ticks") == 0 && hasValue) {
            if (!ParseInt(argv[++i], 1, kMostTicks, options.ticks))
                return false;
        } else if (std::strcmp(argv[i], "--size") == 0 && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2 || options.width <= 0 ||
                options.height <= 0 || options.width > 8192 || options.height > 8192)
                return false;
        } else if (std::strcmp(argv[i], "--press") == 0 && hasValue) {
            Press press;
            if (!ParsePress(argv[++i], press))
                return false;
            options.presses.push_back(press);
        } else if (std::strcmp(argv[i], "--shot") == 0 && hasValue) {
            const std::string shot = argv[++i];
            const auto colon = shot.find(':');
            int tick = 0;
            if (colon == std::string::npos || colon + 1 == shot.size() ||
                !ParseInt(shot.substr(0, colon).c_str(), 1, kMostTicks, tick))
                return false;
            options.shots.emplace_back(tick, shot.substr(colon + 1));
        } else if (std::strcmp(argv[i], "--paced") == 0) {
            options.paced = true;
        } else if (argv[i][0] != '-' && options.output == nullptr) {
            options.output = argv[i];
        } else {
            return false;
        }
    }
    return options.output != nullptr;
}

// The keys held during tick.
std::set<int> KeysAt(const Options& options, int tick)
{
    std::set<int> keys;
    for (const Press& press : options.presses) {
        if (tick >= press.first && tick <= press.last)
            keys.insert(press.key);
    }
    return keys;
}

// Hands the window the messages that are waiting; false once the quit message came.
bool PumpWaitingMessages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT)
            return false;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

// A private runtime folder, so the single-instance lock never meets a running game or another
// shot.
class RuntimeFolder {
public:
    RuntimeFolder()
    {
        std::error_code error;
        const fs::path base = fs::temp_directory_path(error);
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const fs::path candidate = base / ("vireo-shot-" + std::to_string(::getpid()) + "-" + std::to_string(attempt));
            if (fs::create_directory(candidate, error))
                path_ = candidate;
        }
        if (!path_.empty()) {
            fs::permissions(path_, fs::perms::owner_all, error);
            setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
        }
    }
    ~RuntimeFolder()
    {
        std::error_code error;
        if (!path_.empty())
            fs::remove_all(path_, error);
    }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

private:
    fs::path path_;
};

bool WriteLastFrame(const char* output)
{
    const std::shared_ptr<Orrery::ISystem> system = Orrery::System::GetInstance();
    if (!system)
        return false;
    const std::shared_ptr<GX4::IGraphics>& graphics = *system->GetGraphics();
    if (!graphics)
        return false;
    const std::shared_ptr<GX4::ID3D9Device>& device = *graphics->GetDevice();
    Host::RgbaImage frame;
    return device && Host::ReadBackBuffer(device->GetDevice(), frame) && Host::WritePng(output, frame);
}

// Ticks and draws until the count is reached or the game ends; the number of ticks run.
int RunTicks(const Options& options)
{
    AppState& app = App();
    std::set<int> held;
    int tick = 0;
    while (tick < options.ticks && !app.quit) {
        const auto start = std::chrono::steady_clock::now();
        ++tick;
        const std::set<int> keys = KeysAt(options, tick);
        for (int key : held) {
            if (keys.count(key) == 0)
                Host::PushSyntheticKey(static_cast<std::uint8_t>(key), false);
        }
        for (int key : keys) {
            if (held.count(key) == 0 && !Host::PushSyntheticKey(static_cast<std::uint8_t>(key), true))
                std::fprintf(stderr, "vireo-shot: no keyboard key has the code %d\n", key);
        }
        held = keys;
        if (!PumpWaitingMessages())
            break;
        Tick();
        RenderFrame();
        for (const auto& [shotTick, png] : options.shots) {
            if (shotTick == tick && !WriteLastFrame(png.c_str()))
                std::fprintf(stderr, "vireo-shot: cannot write %s\n", png.c_str());
        }
        if (options.paced)
            std::this_thread::sleep_until(start + kPacedIteration);
    }
    return tick;
}

int Shoot(const Options& options)
{
    GX4::PackageFileSystem packageFileSystem;
    if (!OpenGameArchives(packageFileSystem))
        return kExitFailed;
    GX4::SetPackageFileSystem(&packageFileSystem);

    const fs::path startFolder = fs::current_path();
    int exitCode = kExitFailed;
    if (CreateGameWindow(nullptr, SW_SHOWDEFAULT)) {
        // The folder holding the archive stands for the program's folder.
        std::error_code error;
        fs::current_path(startFolder, error);
        App().logicalWidth = options.width;
        App().logicalHeight = options.height;
        Host::TerminationWatchdog::Install();
        if (BringUpGame()) {
            const int ticks = RunTicks(options);
            if (WriteLastFrame(options.output)) {
                std::printf("%s: %dx%d frame after %d ticks%s\n", options.output, options.width, options.height, ticks,
                            App().quit ? " (the game ended)" : "");
                exitCode = App().exitCode.load();
            } else {
                std::fprintf(stderr, "vireo-shot: cannot write %s\n", options.output);
            }
        }
        ShutdownGame();
    }
    Host::ReleaseWindow(App().window.exchange(nullptr));
    GX4::SetPackageFileSystem(nullptr);
    packageFileSystem.Close();
    return exitCode;
}

}  // namespace

constexpr const char* kUsage =
    "usage: vireo-shot [--ticks N] [--size WxH] [--press TICK[-LAST]:KEY]... [--shot TICK:PNG]...\n"
    "                  [--paced] OUT.png\n"
    "Runs the game of the current folder's vireo.pak headless for N ticks (default 60) and writes\n"
    "the last frame as PNG. --size sets the back buffer's size: the game draws its 1280 x 720\n"
    "picture unscaled, so a smaller size crops it and a larger one pads it. --press holds the\n"
    "DirectInput key KEY down from tick TICK (the first is 1) to LAST. --shot also writes the\n"
    "frame of tick TICK to PNG. --paced gives every tick\n"
    "and frame at least 16 ms. Exit status: the game's own, 1 when the frame cannot be written,\n"
    "2 for wrong usage.\n";

int main(int argc, char** argv)
{
    if (Tools::AsksForHelp(argc, argv))
        return Tools::PrintHelp(kUsage);
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    // Headless unless the caller chose drivers.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const RuntimeFolder runtime;
    return Shoot(options);
}
