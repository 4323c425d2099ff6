#pragma once

// Process-wide settings the libzan functions change and other parts read, and the few calls
// into the application they make. Game thread only.

#include "host/win32/Win32Types.h"

#include <functional>
#include <string>

namespace Zan {

// The face text layouts take by default (SetDefaultFontName); empty at start.
std::string& DefaultFontName();
// EnableSuspend(false) sets it: players then ignore Suspend and Resume.
bool IsSuspendDisabled();
void SetSuspendDisabled(bool disabled);

// What the application lends the libzan functions; start-up installs it. Without it the key
// state reads 0, ExitApp and CloseAppWindow do nothing and message boxes have no owner.
struct ApplicationHooks {
    std::function<void(int exitCode)> exitApp;
    std::function<void()> minimizeWindow;
    std::function<HWND()> window;
    std::function<int(int virtualKey)> asyncKeyState;
};
void SetApplicationHooks(ApplicationHooks hooks);

void RequestExitApp(int exitCode);
void MinimizeAppWindow();
HWND AppWindow();
int AsyncKeyState(int virtualKey);

}  // namespace Zan
