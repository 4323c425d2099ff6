#pragma once

#include <cstdint>
#include <functional>

namespace GX4 {

// An opaque pointer-sized file handle; all bits set means "no file".
using FileHandle = std::intptr_t;

// The process-wide function objects through which every reader reaches the operating
// system. They hold the defaults from first use on and are never replaced by the program;
// tests may swap one and must put it back.
struct FileApi {
    std::function<FileHandle()> InvalidHandle;
    std::function<bool(FileHandle)> IsValidHandle;
    // Opens an existing file for reading; the path is a script-visible path (code page 932,
    // '\' or '/'), mapped to the disk like every loose file.
    std::function<FileHandle(const char* path)> OpenRead;
    // Opens an existing file for reading by the path as the system spells it (its own bytes, '/'
    // only, never converted): how an archive is reopened, whatever folder the program is in and
    // whatever characters that folder's name holds.
    std::function<FileHandle(const char* systemPath)> OpenSystemRead;
    std::function<void(FileHandle)> CloseFile;
    // True when the read itself succeeded; *bytesRead holds the count delivered.
    std::function<bool(FileHandle, void* buffer, std::uint32_t count, std::uint32_t* bytesRead)> ReadBytes;
    // Origin 0 start, 1 current, 2 end; the new position, 0xFFFFFFFF when the move failed and 0
    // for any other origin (nothing moves).
    std::function<std::uint32_t(FileHandle, std::int32_t offset, std::int32_t origin)> SeekFile;
    std::function<std::uint32_t(FileHandle)> FileSize;
    std::function<std::uint32_t(FileHandle)> TellFile;
};

// The process-wide file API.
FileApi& GetFileApi();

}  // namespace GX4
