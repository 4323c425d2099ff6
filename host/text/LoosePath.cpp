#include "host/text/LoosePath.h"

#include "host/text/FolderNameCache.h"
#include "host/text/PathNames.h"
#include "host/text/TextCodec.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Host {
namespace {

bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// What the resolution learnt about the path it returns.
struct Lookup {
    enum Found { kUnknown, kYes, kNo } found = kUnknown;
    struct stat status {};  // when found is kYes
};

std::string Resolve(const std::string& utf8Path, Lookup& lookup)
{
    if (utf8Path.empty())
        return utf8Path;
    if (::stat(utf8Path.c_str(), &lookup.status) == 0) {
        lookup.found = Lookup::kYes;
        return utf8Path;
    }
    // The usual miss: the folder exists as named and only the last name differs (or is absent).
    // Every leading component then exists as named too, so only the last one is looked up.
    const std::size_t slash = utf8Path.find_last_of('/');
    if (slash != std::string::npos && slash + 1 < utf8Path.size() && utf8Path.find("//") == std::string::npos) {
        const std::string folder = slash == 0 ? "/" : utf8Path.substr(0, slash);
        const std::string name = utf8Path.substr(slash + 1);
        struct stat st;
        if (name != "." && name != ".." && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            const std::string match = FolderNameCache::Instance().FindFolded(folder, name, &st);
            if (match.empty()) {
                // Neither the name as given nor any other spelling of it is there.
                lookup.found = Lookup::kNo;
                return utf8Path;
            }
            return utf8Path.substr(0, slash + 1) + match;
        }
    }
    std::string resolved;
    std::size_t pos = 0;
    if (utf8Path[0] == '/') {
        resolved = "/";
        pos = 1;
    }
    while (pos <= utf8Path.size()) {
        std::size_t next = utf8Path.find('/', pos);
        if (next == std::string::npos)
            next = utf8Path.size();
        const std::string component = utf8Path.substr(pos, next - pos);
        if (!component.empty()) {
            const std::string folder = resolved;
            std::string candidate = folder.empty() || folder.back() == '/' ? folder + component
                                                                             : folder + "/" + component;
            if (!Exists(candidate) && component != "." && component != "..") {
                const std::string match = FolderNameCache::Instance().FindFolded(folder, component);
                if (match.empty())
                    return utf8Path;  // nothing matches: keep the name as given
                candidate = folder.empty() || folder.back() == '/' ? folder + match : folder + "/" + match;
            }
            resolved = candidate;
        }
        if (next == utf8Path.size())
            break;
        pos = next + 1;
    }
    if (!utf8Path.empty() && utf8Path.back() == '/' && (resolved.empty() || resolved.back() != '/'))
        resolved.push_back('/');
    return resolved;
}

// UTF-8 with '/' separators, before any look-up. Never with '?' for an unconvertible byte: that
// would spell a file the name does not name; nor for a name with a NUL byte inside, which the
// system would read only as far as the NUL, another file's name.
std::optional<std::string> Utf8Spelling(std::string_view cp932Path)
{
    if (cp932Path.find('\0') != std::string_view::npos)
        return std::nullopt;
    return Cp932ToUtf8Exact(SlashedPath(cp932Path));
}

// Says once for each folder, however it is named, that a listing of it leaves names out.
void SayNamesLeftOut(DIR* dir, const std::string& folder, std::size_t count)
{
    // Bounded: a game that lists more such folders than this hears of them again.
    constexpr std::size_t kFoldersRemembered = 4096;
    static std::mutex lock;
    static std::set<std::pair<dev_t, ino_t>> said;
    struct stat st;
    if (::fstat(::dirfd(dir), &st) == 0) {
        std::lock_guard<std::mutex> guard(lock);
        if (said.size() >= kFoldersRemembered)
            said.clear();
        if (!said.insert({st.st_dev, st.st_ino}).second)
            return;
    }
    std::fprintf(stderr,
                 "vireo: %s: %zu name(s) left out of listings: code page 932 cannot spell them as they stand "
                 "on disk\n",
                 folder.c_str(), count);
}

}  // namespace

std::optional<std::string> ExactSpelling(const std::string& systemName)
{
    std::optional<std::string> spelling = Utf8ToCp932Exact(systemName);
    if (!spelling || Utf8Spelling(*spelling) != systemName)
        return std::nullopt;
    return spelling;
}

std::string ResolveCaseInsensitive(const std::string& utf8Path)
{
    Lookup ignored;
    return Resolve(utf8Path, ignored);
}

std::optional<std::string> MapLoosePath(std::string_view cp932Path)
{
    const std::optional<std::string> spelling = Utf8Spelling(cp932Path);
    if (!spelling)
        return std::nullopt;
    return ResolveCaseInsensitive(*spelling);
}

LooseFile FindLooseFile(std::string_view cp932Path)
{
    Lookup lookup;
    LooseFile file;
    const std::optional<std::string> spelling = Utf8Spelling(cp932Path);
    if (!spelling)
        return file;
    file.path = Resolve(*spelling, lookup);
    if (lookup.found == Lookup::kUnknown && !file.path.empty())
        lookup.found = ::stat(file.path.c_str(), &lookup.status) == 0 ? Lookup::kYes : Lookup::kNo;
    file.regularFile = lookup.found == Lookup::kYes && S_ISREG(lookup.status.st_mode);
    return file;
}

LooseFile FindSystemFile(std::string_view systemPath)
{
    LooseFile file;
    file.path = std::string(systemPath);
    struct stat st;
    file.regularFile = !file.path.empty() && ::stat(file.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    return file;
}

namespace {

// The current folder as the system gives it; nothing when it cannot be read.
std::optional<std::string> SystemCurrentFolder()
{
    const std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    if (!folder)
        return std::nullopt;
    return std::string(folder.get());
}

}  // namespace

std::optional<std::string> SystemPathOf(std::string_view cp932Path)
{
    std::optional<std::string> disk = MapLoosePath(cp932Path);
    if (!disk || disk->empty())
        return std::nullopt;
    if ((*disk)[0] == '/')
        return disk;
    const std::optional<std::string> folder = SystemCurrentFolder();
    if (!folder)
        return std::nullopt;
    return *folder == "/" ? "/" + *disk : *folder + "/" + *disk;
}

std::optional<std::string> CurrentFolderName()
{
    const std::optional<std::string> folder = SystemCurrentFolder();
    if (!folder)
        return std::nullopt;
    return ExactSpelling(*folder);
}

std::vector<DirectoryEntry> ListDirectory(std::string_view cp932Path)
{
    std::vector<DirectoryEntry> entries;
    const std::optional<std::string> mapped = MapLoosePath(cp932Path);
    if (!mapped)
        return entries;
    std::string folder = *mapped;
    if (folder.empty())
        folder = ".";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return entries;
    std::size_t leftOut = 0;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // A name is listed only when its listed spelling opens this very entry.
        std::optional<std::string> spelling = ExactSpelling(name);
        if (!spelling) {
            ++leftOut;
            continue;
        }
        struct stat st;
        const std::string full = folder.back() == '/' ? folder + name : folder + "/" + name;
        const bool isDir = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        entries.push_back({std::move(*spelling), isDir});
    }
    if (leftOut != 0)
        SayNamesLeftOut(dir, folder, leftOut);
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return entries;
}

std::optional<FolderIdentity> IdentifyFolder(std::string_view cp932Path)
{
    const std::optional<std::string> mapped = MapLoosePath(cp932Path);
    if (!mapped)
        return std::nullopt;
    std::string folder = *mapped;
    if (folder.empty())
        folder = ".";
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return FolderIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace Host
