#pragma once

// The window messages of the main window over SDL2 events: retrieval (peek, get, wait),
// dispatch to the window procedure, sending from other threads, default processing and the
// quit message.

#include "host/ime/ImmApi.h"
#include "host/win32/Win32Types.h"

inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_USER = 0x0400;

inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM SC_SCREENSAVE = 0xF140;
inline constexpr WPARAM SC_MONITORPOWER = 0xF170;

inline constexpr WPARAM VK_MENU = 0x12;
inline constexpr WPARAM VK_SPACE = 0x20;
inline constexpr WPARAM VK_F1 = 0x70;
inline constexpr WPARAM VK_F4 = 0x73;
inline constexpr WPARAM VK_F10 = 0x79;

inline constexpr UINT PM_NOREMOVE = 0x0000;

// True when a message is waiting (with PM_REMOVE it is taken into message). Without PM_REMOVE
// and with a filter range other than 0, 0 only posted messages (PostMessageA) in the range count.
BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Waits for the next message; 0 when it is WM_QUIT. Calls that other threads run on this
// thread and messages swallowed by message hooks are handled on the way and not returned.
BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);
// Blocks until an event arrives.
BOOL WaitMessage();
void PostQuitMessage(int exitCode);
// Whether a message in the range has been posted (PostMessageA) and waits, looking only at what is
// already queued: the window system's events are left unread. Window thread.
bool PostedMessageQueued(UINT filterMin, UINT filterMax);
// Queues a message for the window (null: the main window) and returns at once; any thread.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the window procedure on the window's thread and returns its result; callable from any
// thread.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// WM_CLOSE and Alt+F4 destroy the window; everything else is ignored (0).
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
