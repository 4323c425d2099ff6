#pragma once

// The console text attribute of standard output, Win32-style (low nibble foreground, high
// nibble background; 8 = intensity). On a terminal an attribute change becomes an ANSI colour
// sequence; otherwise only the remembered attribute changes. Text is written unchanged. Any
// thread; writes are whole.

#include "host/win32/Win32Types.h"

#include <string_view>

namespace Host {

// The attribute last set (0x07 at start).
WORD GetConsoleTextAttribute();
void SetConsoleTextAttribute(WORD attribute);
// Writes the bytes to standard output and flushes.
void WriteStandardOutput(std::string_view bytes);

}  // namespace Host
