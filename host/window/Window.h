#pragma once

// The main window over SDL2, in the shape of the Win32 calls the program makes: a registered
// class with its window procedure, a window with a fixed client area that can carry an OpenGL
// context, show, title, device-context queries and destruction.

#include "host/ime/ImmApi.h"
#include "host/win32/Win32Types.h"

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct HDC__;
using HDC = HDC__*;

struct WNDCLASSEXA {
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    const char* lpszClassName = nullptr;
};

inline constexpr int SW_SHOWDEFAULT = 10;
inline constexpr int VREFRESH = 116;

// False when the class has no name or no window procedure.
BOOL RegisterClassExA(const WNDCLASSEXA* windowClass);
// A hidden window of the class with the given client size and title (code page 932), ready
// for an OpenGL context with depth and stencil. Null when the class is unknown or the window
// cannot be made.
HWND CreateWindowExA(const char* className, const char* title, int clientWidth, int clientHeight);
BOOL ShowWindow(HWND window, int showCommand);
BOOL UpdateWindow(HWND window);
BOOL SetWindowTextA(HWND window, const char* title);
// Sends WM_DESTROY to the window procedure and hides the window; the window itself (and the
// graphics surface on it) stays until Host::ReleaseWindow, so a frame still being drawn on
// another thread keeps a valid target.
BOOL DestroyWindow(HWND window);
// Minimises the window (on the window's thread); FALSE for no window.
BOOL CloseWindow(HWND window);

HDC GetDC(HWND window);
// VREFRESH: the refresh rate of the display that shows the window, in Hz (0 when unknown).
int GetDeviceCaps(HDC dc, int index);
int ReleaseDC(HWND window, HDC dc);

// The window procedure registered for the window's class; null for an unknown window.
WNDPROC GetWindowProc(HWND window);

namespace Host {

// The window made last by CreateWindowExA (null before).
HWND MainWindow();

// Frees the window and, with the last window, the video subsystem.
void ReleaseWindow(HWND window);

}  // namespace Host
