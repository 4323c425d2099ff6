#pragma once

// Win32-shaped directory search: a pattern's folder is listed (sorted by name, "." and ".."
// first) and its names matched with the wildcards of WildcardMatch.h. Names are code page 932;
// an entry whose name code page 932 cannot spell as it stands on disk is not listed
// (ListDirectory). A find handle is used by one thread at a time.

#include "host/win32/FileHandles.h"

#include <cstdint>

namespace Host {

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
inline constexpr std::size_t MAX_PATH = 260;

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes = 0;
    std::uint64_t fileSize = 0;
    char cFileName[MAX_PATH] = {};
};

// INVALID_HANDLE_VALUE when nothing matches.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);

// 0x10 for a folder, 0x01 for a file without write permission, else 0x20;
// INVALID_FILE_ATTRIBUTES when the path does not exist.
DWORD GetFileAttributesA(const char* path);
BOOL CreateDirectoryA(const char* path, void* securityAttributes);

}  // namespace Host
