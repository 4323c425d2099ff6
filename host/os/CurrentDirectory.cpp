/*
 * Fills a Windows-style buffer with the working folder's name, which comes from
 * Host::CurrentFolderName.
 */
#include "host/os/CurrentDirectory.h"

#include "host/text/LoosePath.h"

#include <cstring>
#include <optional>
#include <string>

DWORD GetCurrentDirectoryA(DWORD size, char* buffer)
{
    const std::optional<std::string> folder = Host::CurrentFolderName();
    if (!folder)
        return 0;
    // The terminator needs room too: a 2-byte name "/a" needs size 3, so size 2 returns 3.
    if (buffer == nullptr || size <= folder->size())
        return static_cast<DWORD>(folder->size() + 1);
    std::memcpy(buffer, folder->c_str(), folder->size() + 1);
    return static_cast<DWORD>(folder->size());
}
