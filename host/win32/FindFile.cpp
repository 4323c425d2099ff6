/*
 * Emulates Win32 directory search. FindFirstFileA lists the pattern's folder once, keeps the
 * matching names in a FindState stored under a numbered handle, and returns the first match.
 * FindNextFileA then hands out the remaining names in order, and FindClose drops the state. Each
 * entry's attributes and size are looked up when it is handed out, not when the folder is listed.
 * One mutex guards the handle table, and the listing itself runs before that lock is taken.
 */
#include "host/win32/FindFile.h"

#include "host/text/LoosePath.h"
#include "host/text/PathNames.h"
#include "host/win32/WildcardMatch.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Host {
namespace {

struct FindState {
    std::string folder;  // code page 932, with its trailing separator (or empty)
    std::vector<std::string> names;
    // Index of the name FindNextFileA returns next; it equals names.size() once every name has
    // been given out.
    std::size_t next = 0;
};

std::mutex gFindLock;
std::map<HANDLE, std::unique_ptr<FindState>> gFinds;
// Starts at 1 and counts up, so a handle is never INVALID_HANDLE_VALUE.
HANDLE gNextFind = 1;

// Always returns true, and a null data pointer skips the lookup. The size stays 0 for folders and
// for paths that fail to map or stat. The name is cut to MAX_PATH - 1 bytes, so the zeroed last
// byte still ends it.
bool Fill(const FindState& state, const std::string& name, WIN32_FIND_DATAA* data)
{
    if (data == nullptr)
        return true;
    *data = WIN32_FIND_DATAA{};
    const std::string path = state.folder + name;
    data->dwFileAttributes = GetFileAttributesA(path.c_str());
    struct stat st;
    const std::optional<std::string> disk = MapLoosePath(path);
    if (disk && ::stat(disk->c_str(), &st) == 0 && S_ISREG(st.st_mode))
        data->fileSize = static_cast<std::uint64_t>(st.st_size);
    std::strncpy(data->cFileName, name.c_str(), MAX_PATH - 1);
    return true;
}

}  // namespace

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data)
{
    if (pattern == nullptr || *pattern == '\0')
        return INVALID_HANDLE_VALUE;
    std::string text = pattern;
    const std::size_t cut = LastSeparator(text);
    auto state = std::make_unique<FindState>();
    state->folder = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
    const std::string namePattern = cut == std::string::npos ? text : text.substr(cut + 1);
    // A pattern that ends in a separator names no entries.
    if (namePattern.empty())
        return INVALID_HANDLE_VALUE;
    struct stat st;
    const std::optional<std::string> diskFolder = state->folder.empty() ? std::string(".") : MapLoosePath(state->folder);
    if (!diskFolder || ::stat(diskFolder->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return INVALID_HANDLE_VALUE;
    // The dot entries are matched like any other name, so "*" returns them first.
    std::vector<std::string> candidates = {".", ".."};
    for (const DirectoryEntry& entry : ListDirectory(state->folder.empty() ? std::string_view(".") : state->folder))
        candidates.push_back(entry.name);
    for (const std::string& name : candidates)
        if (MatchesWildcard(namePattern.c_str(), name.c_str()))
            state->names.push_back(name);
    if (state->names.empty())
        return INVALID_HANDLE_VALUE;
    Fill(*state, state->names[0], data);
    state->next = 1;
    // Taken only here, so listing a folder never blocks other searches.
    std::lock_guard<std::mutex> lock(gFindLock);
    const HANDLE handle = gNextFind++;
    gFinds[handle] = std::move(state);
    return handle;
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data)
{
    std::lock_guard<std::mutex> lock(gFindLock);
    auto it = gFinds.find(find);
    // An exhausted search keeps its handle until FindClose.
    if (it == gFinds.end() || it->second->next >= it->second->names.size())
        return FALSE;
    FindState& state = *it->second;
    Fill(state, state.names[state.next++], data);
    return TRUE;
}

BOOL FindClose(HANDLE find)
{
    std::lock_guard<std::mutex> lock(gFindLock);
    return gFinds.erase(find) > 0 ? TRUE : FALSE;
}

DWORD GetFileAttributesA(const char* path)
{
    if (path == nullptr || *path == '\0')
        return INVALID_FILE_ATTRIBUTES;
    const std::optional<std::string> disk = MapLoosePath(path);
    struct stat st;
    if (!disk || ::stat(disk->c_str(), &st) != 0)
        return INVALID_FILE_ATTRIBUTES;
    if (S_ISDIR(st.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    // Write permission is judged for this process, so the same file can report differently under
    // another user.
    if (::access(disk->c_str(), W_OK) != 0)
        return FILE_ATTRIBUTE_READONLY;
    return FILE_ATTRIBUTE_ARCHIVE;
}

BOOL CreateDirectoryA(const char* path, void*)
{
    if (path == nullptr || *path == '\0')
        return FALSE;
    const std::optional<std::string> disk = MapLoosePath(path);
    // Mode 0777 is reduced by the process umask, and a path that already exists makes mkdir fail.
    return disk && ::mkdir(disk->c_str(), 0777) == 0 ? TRUE : FALSE;
}

}  // namespace Host
