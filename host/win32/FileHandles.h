#pragma once

// Win32-shaped file handles over POSIX descriptors, for the engine's file code, which reads and
// writes through CreateFileA and friends. Paths are script-visible (code page 932, '\' or '/') and are mapped to
// the disk like every loose file (Host::MapLoosePath). Any thread; a handle is used by one thread
// at a time.

#include "host/win32/Win32Types.h"

#include <cstdint>

namespace Host {

using HANDLE = std::intptr_t;
inline constexpr HANDLE INVALID_HANDLE_VALUE = -1;

inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD FILE_TYPE_UNKNOWN = 0;
inline constexpr DWORD FILE_TYPE_DISK = 1;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;

// Sharing modes have no POSIX meaning and are accepted as given. Dispositions: OPEN_EXISTING and
// CREATE_ALWAYS; others fail. The result is INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileA(const char* path, DWORD desiredAccess, DWORD shareMode, void* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL CloseHandle(HANDLE handle);
// FILE_TYPE_DISK for a regular file, FILE_TYPE_UNKNOWN for anything else.
DWORD GetFileType(HANDLE handle);
BOOL ReadFile(HANDLE handle, void* buffer, DWORD count, DWORD* bytesRead, void* overlapped);
BOOL WriteFile(HANDLE handle, const void* buffer, DWORD count, DWORD* bytesWritten, void* overlapped);
// The 64-bit distance is low + (*high << 32) (high null: low sign-extended); the new position's
// low half is returned and its high half stored in *high. INVALID_SET_FILE_POINTER on failure.
DWORD SetFilePointer(HANDLE handle, LONG distanceLow, LONG* distanceHigh, DWORD moveMethod);
BOOL GetFileSizeEx(HANDLE handle, std::int64_t* size);
// Renames a file; with MOVEFILE_REPLACE_EXISTING an existing target is replaced atomically.
BOOL MoveFileExA(const char* existing, const char* target, DWORD flags);
BOOL DeleteFileA(const char* path);

}  // namespace Host
