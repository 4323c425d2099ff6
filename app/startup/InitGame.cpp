#include "app/startup/Startup.h"

#include "app/game/AppState.h"
#include "app/game/GameThread.h"
#include "app/startup/BootProgress.h"
#include "core/script/ScriptHost.h"
#include "core/script/bind/Table.h"
#include "app/script/functions/root/RootFunctions.h"
#include "app/system/System.h"
#include "effect/manager/FX.h"
#include "host/input/AsyncKeyState.h"
#include "host/os/StartupStop.h"
#include "host/os/TerminationWatchdog.h"
#include "host/os/Timer.h"
#include "host/text/TextCodec.h"
#include "host/window/MessageBox.h"
#include "host/window/Window.h"
#include "platform/graphics/ID3D9Device.h"
#include "platform/graphics/IGraphics.h"
#include "platform/input/Input.h"
#include "platform/sound/ISound.h"
#include "zan/core/libzan/IScriptAPI.h"
#include "zan/core/document/LibzanSettings.h"
#include "zan/view/InitializeGXCommon.h"

#include <cfenv>

namespace {

constexpr int kLowestVsyncRate = 59;
constexpr int kHighestVsyncRate = 61;

// A new empty table stored in the root table under name.
Sqrat::Table NewRootSlotTable(HSQUIRRELVM vm, const char* name)
{
    Sqrat::Table table(vm);
    Sqrat::RootTable(vm).Bind(name, table);
    return table;
}

// The graphics object's device's Direct3D device.
IDirect3DDevice9* Direct3DDeviceOf(GX4::IGraphics& graphics)
{
    const std::shared_ptr<GX4::ID3D9Device>& device = *graphics.GetDevice();
    return device ? device->GetDevice() : nullptr;
}

void ShowGraphicsFailure()
{
    MessageBoxA(App().window, Host::Utf8ToCp932("グラフィックデバイスを作成できませんでした。").c_str(),
                "Error", MB_ICONERROR);
}

// Everything of InitGame before the boot script.
bool BringUpSystem()
{
    AppState& app = App();
    const HWND window = app.window;

    // The program's numbers stay in the "C" locale: there is no "Japanese" locale to set here.
    std::fesetround(FE_TONEAREST);
    timeBeginPeriod(1);

    HDC dc = GetDC(window);
    const int refreshRate = GetDeviceCaps(dc, VREFRESH);
    ReleaseDC(window, dc);
    if (refreshRate >= kLowestVsyncRate && refreshRate <= kHighestVsyncRate) {
        app.vsyncAllowed = true;
        app.vsyncInUse = !app.halfRate;
    } else {
        app.vsyncAllowed = false;
        app.vsyncInUse = false;
    }

    app.displayWidth = app.logicalWidth;
    app.displayHeight = app.logicalHeight;

    std::shared_ptr<GX4::IGraphics> graphics = GX4::CreateGraphics();
    // Without a device the system would draw through empty members: stop here instead.
    if (!graphics->Create(window, app.logicalWidth, app.logicalHeight, app.vsyncInUse)) {
        ShowGraphicsFailure();
        return false;
    }

    std::shared_ptr<GX4::IInput> input = GX4::CreateInput();
    input->Initialize(window, app.instance);

    // A sound device that cannot start leaves the game silent, not stopped.
    std::shared_ptr<GX4::ISound> sound = GX4::CreateSound();
    sound->Initialize(window);

    app.mainVM = Orrery::CreateScriptVM();
    HSQUIRRELVM vm = app.mainVM;
    RegisterRootFunctions(vm);

    Zan::InitializeGXCommon(Direct3DDeviceOf(*graphics), graphics);

    Zan::ApplicationHooks hooks;
    // Ends through the quit flag, so the normal shutdown runs; the program exits with the code.
    hooks.exitApp = [](int code) {
        App().exitCode = code;
        App().quit = true;
    };
    hooks.window = [] { return App().window.load(); };
    hooks.minimizeWindow = [] { CloseWindow(App().window.load()); };
    hooks.asyncKeyState = [](int virtualKey) { return static_cast<int>(GetAsyncKeyState(virtualKey)); };
    Zan::SetApplicationHooks(std::move(hooks));
    Sqrat::Table libzan = NewRootSlotTable(vm, "libzan");
    Zan::RootScriptAPI().Initialize(libzan);

    std::shared_ptr<Orrery::IFX> fx = Orrery::FX::Create();
    fx->Initialize(graphics, true);

    Sqrat::Table systemTable = NewRootSlotTable(vm, "orrery");

    Orrery::System::SetInstance(Orrery::System::Create());
    const std::shared_ptr<Orrery::ISystem> system = Orrery::System::GetInstance();
    system->SetGraphics(graphics);
    system->SetInput(input);
    system->SetSound(sound);
    system->AttachScriptTable(systemTable);
    system->SetFX(fx);
    system->InitIME(window);
    system->CreateRenderer(systemTable, graphics);
    system->SetWindowHandle(window);
    return true;
}

// Runs "data/script/boot.nut", unless a request to quit came first.
void RunBootScript(HSQUIRRELVM vm)
{
    Host::StartupStop("boot");
    if (Host::TerminationWatchdog::QuitRequested())
        return;
    BootProgress progress(vm);
    // A boot script that fails leaves the program running with whatever it set up.
    Orrery::CompileFile(vm, "data/script/boot.nut", Sqrat::RootTable(vm));
}

}  // namespace

bool BringUpGame()
{
    {
        // The program's own steps end by themselves, however long a busy machine takes.
        Host::TerminationWatchdog::OwnWork ownWork;
        if (!BringUpSystem())
            return false;
    }
    RunBootScript(App().mainVM);
    return true;
}

bool InitGame()
{
    if (!BringUpGame())
        return false;
    // A request to quit that came before the game ran ends it without a tick.
    if (!Host::TerminationWatchdog::QuitRequested())
        App().gameThread = StartGameThread();
    return true;
}
