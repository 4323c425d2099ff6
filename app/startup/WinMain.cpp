#include "app/startup/Startup.h"

#include "core/files/PackageFileSystem.h"
#include "core/files/PackageKey.h"
#include "app/game/AppState.h"
#include "app/window/GameWindow.h"
#include "host/os/StartupStop.h"
#include "host/os/TerminationWatchdog.h"
#include "host/text/TextCodec.h"
#include "host/window/MessageBox.h"
#include "host/window/Messages.h"

#include <cstdio>

namespace {

constexpr char kMainArchive[] = "vireo.pak";
constexpr char kSecondArchive[] = "vireob.pak";

constexpr int kExitNormal = 0;
constexpr int kExitFailed = 1;

}  // namespace

bool OpenGameArchives(GX4::PackageFileSystem& fileSystem)
{
    const GX4::PackageKey key = GX4::BuildPackageKey();
    if (!fileSystem.Open(kMainArchive, &key)) {
        MessageBoxA(nullptr, Host::Utf8ToCp932("vireo.pak を開けませんでした。").c_str(), "Error", MB_ICONERROR);
        return false;
    }
    // The second archive is optional; one that is there but refused is said, and the game goes on
    // without it.
    if (!fileSystem.Open(kSecondArchive, &key) && !fileSystem.Refusal().empty())
        std::fprintf(stderr, "vireo: %s is not read (%s): the game runs from %s alone\n", kSecondArchive,
                     fileSystem.Refusal().c_str(), kMainArchive);
    return true;
}

int WinMain(HINSTANCE instance, HINSTANCE, const char*, int showCommand)
{
    // A request to quit that comes before the game runs ends the program at the next step, with
    // nothing more made.
    if (Host::TerminationWatchdog::QuitRequested())
        return kExitNormal;
    int exitCode = kExitFailed;
    GX4::PackageFileSystem packageFileSystem;
    bool opened = false;
    {
        Host::TerminationWatchdog::OwnWork ownWork;
        // Opened before the current directory moves to the executable's folder: the archive names
        // are taken relative to the folder the program was started in.
        opened = OpenGameArchives(packageFileSystem);
    }
    if (!opened)
        return kExitFailed;
    Host::StartupStop("archive");
    if (Host::TerminationWatchdog::QuitRequested()) {
        packageFileSystem.Close();
        return kExitNormal;
    }
    GX4::SetPackageFileSystem(&packageFileSystem);

    // A request to quit closes the window: posted from the first moment, as showing the window
    // can wait for the window manager for long and gives up when a close comes.
    Host::TerminationWatchdog::SetQuitRequest([] { PostMessageA(App().window.load(), WM_CLOSE, 0, 0); });
    bool created = false;
    {
        Host::TerminationWatchdog::OwnWork ownWork;
        created = CreateGameWindow(instance, showCommand);
    }
    if (created) {
        Host::StartupStop("window");
        if (Host::TerminationWatchdog::QuitRequested()) {
            exitCode = kExitNormal;
        } else if (InitGame()) {
            PumpMessages();
            exitCode = App().exitCode.load() != 0 ? App().exitCode.load() : kExitNormal;
        }
        ShutdownGame();
    }
    // The window goes: a later request only counts down.
    Host::TerminationWatchdog::SetQuitRequest({});

    Host::ReleaseWindow(App().window.exchange(nullptr));
    GX4::SetPackageFileSystem(nullptr);
    packageFileSystem.Close();
    return exitCode;
}
