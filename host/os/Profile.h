#pragma once

#include "host/win32/Win32Types.h"

#include <optional>
#include <string>
#include <string_view>

// Readers of the Windows profile (INI) format: "[section]" lines, then "key=value" lines.
// Sections and keys match without regard to ASCII case, the first match wins, blanks around
// names and values are dropped, one pair of matching quotes around a value is dropped, and
// lines starting with ';' are comments. Paths and text are code page 932.

namespace Host {

// The value of key in section of the profile text; nothing when either is missing.
std::optional<std::string> FindProfileValue(std::string_view text, std::string_view section, std::string_view key);

}  // namespace Host

// The value as an integer: an optional sign, then decimal digits or "0x" and hex digits, up to
// the first other character (no digits: 0), the low 32 bits kept. defaultValue when the file,
// section or key is missing or the value is empty.
UINT GetPrivateProfileIntA(const char* section, const char* key, INT defaultValue, const char* file);

// Copies the value (or, when the file, section or key is missing, defaultValue without its
// trailing blanks) into buffer, cut to size - 1 bytes and zero-terminated; the result is the
// number of bytes copied, zero excluded.
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                               DWORD size, const char* file);
