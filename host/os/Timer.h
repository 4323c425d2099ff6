#pragma once

#include "host/win32/Win32Types.h"

// Millisecond time and sleeps on a steady clock.

// Milliseconds since the process first asked, plus one: never 0. Wraps after 49.7 days.
DWORD timeGetTime();
// Makes the calling thread's timed waits wake as close to their deadline as the system allows.
UINT timeBeginPeriod(UINT milliseconds);
void Sleep(DWORD milliseconds);
