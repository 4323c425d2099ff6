#pragma once

#include "host/win32/Win32Types.h"

namespace GX4 {
class PackageFileSystem;
}

// Process entry: opens the archives, creates the window, brings the game up, pumps messages
// until the window asks to quit and takes the game down again. 0 when the game ran and ended
// normally, and when a request to quit (Host::TerminationWatchdog) came during start-up, which
// then stops at its next step; non-zero when it could not start (a message says why).
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, const char* commandLine, int showCommand);

// Brings up devices, the script machine, the layout library, the effect manager, the system
// object, runs "data/script/boot.nut" and starts the game thread; neither the boot script nor
// the game thread runs once a request to quit has come. False when the graphics device cannot
// be made (after a message): nothing could be drawn.
bool InitGame();

// InitGame without the game thread: the caller ticks and draws (Tick, RenderFrame) itself, as
// the headless shot tool does.
bool BringUpGame();

// Opens "vireo.pak" (with a message when it cannot) and, when present, "vireob.pak" from the
// current folder. False when the program cannot go on.
bool OpenGameArchives(GX4::PackageFileSystem& fileSystem);

// Stops the game thread and takes everything InitGame made down, in the reverse order of
// dependence. Safe after a failed InitGame.
void ShutdownGame();
