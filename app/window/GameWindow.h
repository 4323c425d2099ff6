#pragma once

#include "host/window/Messages.h"
#include "host/window/Window.h"

// The main window's class name, which is also the single-instance lock's name.
inline constexpr char kWindowClassName[] = "vireo";

// Creates and shows the main window, then refuses a second instance and a start from an
// optical drive (each with a message), sets the current directory to the executable's folder
// and closes the window's IME. False when the program must not go on.
bool CreateGameWindow(HINSTANCE instance, int showCommand);

// The main window's procedure.
LRESULT GameWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the message loop on the main thread until the quit message; returns 0.
int PumpMessages();
