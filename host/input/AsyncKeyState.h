#pragma once

#include <cstdint>

// Whether a key (Win32 virtual-key code) or mouse button is down now: 0x8000 while it is down,
// 0 otherwise and for codes with no key. It reads the state the window's event pump left, so
// any thread may call it.
std::int16_t GetAsyncKeyState(int virtualKey);
