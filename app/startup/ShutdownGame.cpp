#include "app/startup/Startup.h"

#include "app/game/AppState.h"
#include "core/script/ScriptErrorLog.h"
#include "app/system/System.h"
#include "engine/animation/AnimationLayer.h"
#include "host/os/TerminationWatchdog.h"
#include "zan/core/libzan/IScriptAPI.h"

void ShutdownGame()
{
    AppState& app = App();
    app.quit = true;
    // A script that never returns keeps the game thread from seeing the flag: the watchdog
    // then ends the process instead of this join waiting for ever.
    Host::TerminationWatchdog::Arm();
    if (app.gameThread.joinable())
        app.gameThread.join();
    Host::TerminationWatchdog::Disarm();
    // Each step done is progress: a loaded machine may take a while over each, but one that
    // never ends is still caught.
    Host::TerminationWatchdog::MarkProgress();

    if (auto system = Orrery::System::GetInstance())
        system->Release();
    Host::TerminationWatchdog::MarkProgress();
    Orrery::System::SetInstance(nullptr);

    Zan::RootScriptAPI().Clear();
    if (app.mainVM != nullptr) {
        sq_close(app.mainVM);
        app.mainVM = nullptr;
    }
    // Layers nothing released any more still hold textures, and through them the device.
    Orrery::DestroyAnimationPools();
    Zan::RootScriptAPI().Finalize();
    Orrery::FlushScriptErrors();
}
