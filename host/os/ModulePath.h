#pragma once

#include "host/win32/Win32Types.h"

#include <string>

// The running program's own file and the working folder.

// The executable's absolute path (UTF-8 bytes as the system gives them); empty on failure.
std::string GetModuleFilePath();
BOOL SetCurrentDirectoryA(const char* path);

// Drive types as GetDriveTypeA reports them.
inline constexpr UINT DRIVE_UNKNOWN = 0;
inline constexpr UINT DRIVE_FIXED = 3;
inline constexpr UINT DRIVE_CDROM = 5;

// DRIVE_CDROM when the folder lies on an optical-disc file system (ISO 9660 or UDF), DRIVE_FIXED
// for anything else that exists, DRIVE_UNKNOWN when it cannot be examined.
UINT GetDriveTypeA(const char* path);
