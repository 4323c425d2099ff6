/*
 * Builds and tears down the headless engine. Construction registers a window class with a
 * procedure that answers 0, creates the window and the graphics object on it, opens a script
 * machine and binds its "orrery" table, then gives the System the graphics before attaching it to
 * that table.
 */
#include "bench/support/HeadlessEngine.h"

#include <cstdlib>

#include "core/script/bind/Sqrat.h"
#include "app/system/System.h"
#include "host/window/Window.h"
#include "platform/graphics/IGraphics.h"

namespace Bench {

namespace {

LRESULT Procedure(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

}  // namespace

HeadlessEngine::HeadlessEngine(const char* name, int width, int height)
{
    // The last argument 0 keeps a video driver the caller has already set.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    WNDCLASSEXA windowClass;
    windowClass.lpfnWndProc = Procedure;
    windowClass.lpszClassName = name;
    RegisterClassExA(&windowClass);
    window = CreateWindowExA(name, name, width, height);
    graphics = GX4::CreateGraphics();
    graphics->Create(window, width, height, false);
    vm = sq_open(1024);
    Sqrat::Table orrery(vm);
    Sqrat::RootTable(vm).Bind("orrery", orrery);
    system = Orrery::System::Create();
    system->SetGraphics(graphics);
    system->AttachScriptTable(orrery);
}

// The System is released before the machine closes, and the graphics before the window goes.
HeadlessEngine::~HeadlessEngine()
{
    system->Release();
    sq_close(vm);
    system.reset();
    graphics->Release();
    graphics.reset();
    Host::ReleaseWindow(window);
}

}  // namespace Bench
