/*
 * Registers the script-facing root functions through Sqrat, which converts each script argument to
 * the lambda's C++ parameter type. The lambdas read and set the shared application state from
 * App(), check a screen size before switching mode, and fill a script array with the display's
 * modes.
 */
#include "app/script/functions/root/RootFunctions.h"

#include "app/game/AppState.h"
#include "app/game/SetWindowMode.h"
#include "core/script/bind/Exception.h"
#include "core/script/bind/Table.h"
#include "app/script/functions/root/ResolutionList.h"
#include "host/os/DisplayModes.h"
#include "host/progress/ScriptTime.h"
#include "host/os/Timer.h"
#include "host/window/Window.h"

#include <cstdint>
#include <string>

void RegisterRootFunctions(HSQUIRRELVM vm)
{
    Sqrat::RootTable root(vm);
    root.Func("ExitGame", [] { App().quit = true; });
    root.Func("SetWindowMode", [](std::int32_t width, std::int32_t height, bool fullScreen, bool vsync, bool halfRate) {
        // A size IsScreenSize rejects throws a Sqrat::Exception naming that size and the largest
        // side, so SetWindowMode is never reached with it.
        if (!IsScreenSize(width, height))
            throw Sqrat::Exception("SetWindowMode: no window or screen mode is " + std::to_string(width) + " x " +
                                   std::to_string(height) + " (each side 1 to " +
                                   std::to_string(kLargestScreenSide) + ")");
        SetWindowMode(width, height, fullScreen, vsync, halfRate);
    });
    root.Func("SetWindowText", [](const std::string& text) { SetWindowTextA(App().window, text.c_str()); });
    root.Func("GetFPS", [] { return App().framesPerSecond.load(); });
    root.Func("GetCount", [] { return App().tickCounter.load(); });
    // A negative time would be read as a wait of weeks: it does not wait.
    root.Func("Sleep", [](std::int32_t milliseconds) {
        // The script waits: its time, not the engine's.
        Host::ScriptRuns waiting;
        Sleep(milliseconds > 0 ? static_cast<DWORD>(milliseconds) : 0);
    });
    root.Func("GetResolution", [](HSQUIRRELVM v, std::int32_t width, HSQOBJECT list) {
        // The call returns nothing: its result goes into the script's own array, and a list that
        // is not an array is left alone.
        if (list._type == OT_ARRAY)
            AppendModesOfWidth(v, list, width, Host::EnumDisplayModes(App().window));
    });
    root.SetValue("isActiveWindow", false);
}
