#include "app/startup/Startup.h"

#include "app/game/AppState.h"
#include "app/system/System.h"
#include "zan/core/IScriptAPI.h"

void ShutdownGame()
{
    AppState& app = App();
    app.quit = true;
    if (app.gameThread.joinable())
        app.gameThread.join();

    if (auto system = Orrery::System::GetInstance())
        system->Release();
    Orrery::System::SetInstance(nullptr);

    Zan::RootScriptAPI().Clear();
    if (app.mainVM != nullptr) {
        sq_close(app.mainVM);
        app.mainVM = nullptr;
    }
    Zan::RootScriptAPI().Finalize();
}
