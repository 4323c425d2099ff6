/*
 * Holds the process-wide settings and the hooks the application installs. The settings live in
 * function-local and namespace statics. Each call into the application checks its own hook first,
 * so an unset hook does nothing or gives a neutral value: no window, key state 0.
 */
#include "zan/core/document/LibzanSettings.h"

#include <atomic>

namespace Zan {
namespace {

ApplicationHooks& Hooks()
{
    static ApplicationHooks hooks;
    return hooks;
}

// Atomic, so setting and reading the flag never tear.
std::atomic<bool> gSuspendDisabled{false};

}  // namespace

std::string& DefaultFontName()
{
    static std::string name;
    return name;
}

bool IsSuspendDisabled()
{
    return gSuspendDisabled.load();
}

void SetSuspendDisabled(bool disabled)
{
    gSuspendDisabled.store(disabled);
}

void SetApplicationHooks(ApplicationHooks hooks)
{
    Hooks() = std::move(hooks);
}

void RequestExitApp(int exitCode)
{
    if (Hooks().exitApp)
        Hooks().exitApp(exitCode);
}

void MinimizeAppWindow()
{
    if (Hooks().minimizeWindow)
        Hooks().minimizeWindow();
}

HWND AppWindow()
{
    return Hooks().window ? Hooks().window() : nullptr;
}

int AsyncKeyState(int virtualKey)
{
    return Hooks().asyncKeyState ? Hooks().asyncKeyState(virtualKey) : 0;
}

}  // namespace Zan
