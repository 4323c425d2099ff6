#pragma once

#include "host/win32/Win32Types.h"

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr int IDOK = 1;

// Shows a modal message (text and caption in code page 932) and also writes it to standard
// error, which is all a run without a display gets. Returns IDOK.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
