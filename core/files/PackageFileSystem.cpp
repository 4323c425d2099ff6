/*
 * Merges the indexes of the archives opened into two tables sorted by hash: entries_ maps a path
 * key to its member, the entry read last winning a shared key, and directories_ maps a folder hash
 * to its sorted, unique names. A path becomes a key by dropping the folder prefix the archives
 * were opened from (the absolute folder, or the relative one after ".\") and hashing the rest.
 * Open appends the archive's name, system path and stream at one index, which its entries carry as
 * their archive number; Close releases all of them. Only the resource-directory list is guarded by
 * resourceMutex_.
 */
#include "core/files/PackageFileSystem.h"

#include "core/files/FileReader.h"
#include "core/files/IndexDecoder.h"
#include "core/files/PackageIndex.h"
#include "core/files/PathHash.h"
#include "host/text/LoosePath.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace GX4 {
namespace {

// Only a pointer is stored, so the caller of SetPackageFileSystem keeps ownership.
std::atomic<PackageFileSystem*> g_packageFileSystem{nullptr};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Length of the folder part plus 1 (0 without a folder part).
std::uint32_t BaseLength(const std::string& path)
{
    const std::size_t cut = LastPathSeparator(path);
    return cut == std::string::npos ? 0 : static_cast<std::uint32_t>(cut + 1);
}

bool IsAbsolutePath(const char* path, std::size_t length)
{
    if (length >= 1 && path[0] == '/')
        return true;
    // A second character ':' (a drive) or two leading backslashes; one leading backslash counts as
    // relative.
    return length >= 2 && (path[1] == ':' || (path[0] == '\\' && path[1] == '\\'));
}

// The absolute base length: the folder part of the archive's absolute path as names spell it, the
// current folder joined with the given path. A current folder that code page 932 cannot spell is
// named by no absolute name, so none loses a prefix (0).
std::uint32_t AbsoluteBaseLengthOf(const std::string& path)
{
    if (IsAbsolutePath(path.c_str(), path.size()))
        return BaseLength(path);
    const std::optional<std::string> folder = Host::CurrentFolderName();
    // With current folder "C:\game" and "data\a.pak" the joined name "C:\game\data\a.pak" gives
    // 13.
    return folder ? BaseLength(*folder + "\\" + path) : 0;
}

// Inserts name at its sorted place unless it is there already.
void InsertName(std::vector<std::string>& names, const std::string& name)
{
    const auto at = std::lower_bound(names.begin(), names.end(), name);
    // Keeps names sorted and unique, as Open's directory merge needs.
    if (at == names.end() || *at != name)
        names.insert(at, name);
}

}  // namespace

PackageFileSystem::PackageFileSystem() = default;

PackageFileSystem::~PackageFileSystem()
{
    Close();
}

bool PackageFileSystem::Open(const std::string& archivePath, const PackageKey* key)
{
    return Open(archivePath.c_str(), key);
}

bool PackageFileSystem::Open(const char* archivePath, const PackageKey* key)
{
    refusal_.clear();
    if (archivePath == nullptr || *archivePath == '\0')
        return false;
    // The file is read, now and later, by where it lies as the system spells it: a later change of
    // the current folder cannot switch it for another, and a folder named in characters code page
    // 932 lacks is still reached.
    const std::optional<std::string> systemPath = Host::SystemPathOf(archivePath);
    FileReader reader;
    if (!systemPath || !reader.OpenSystemPath(*systemPath)) {
        // A missing archive fails with an empty refusal; one that exists but will not open is
        // named unreadable.
        std::error_code error;
        if (systemPath && std::filesystem::exists(*systemPath, error))
            refusal_ = "it cannot be read";
        return false;
    }
    const std::string path = archivePath;

    IndexDecoder decoder = key != nullptr ? IndexDecoder(*key) : IndexDecoder();
    // An unusable key is refused before any index block is read.
    if (!decoder.IsUsable()) {
        refusal_ = "the archive key cannot be used";
        return false;
    }
    PackageIndex archive;
    if (!ReadPackageIndex(reader, decoder, archive)) {
        refusal_ = archive.refusal;
        return false;
    }

    // Each successful Open replaces both lengths, so prefixes are dropped for the archive opened
    // last.
    relativeBaseLength_ = BaseLength(path);
    absoluteBaseLength_ = AbsoluteBaseLengthOf(path);

    // A new hash is inserted at its sorted place with its names sorted and deduplicated; a known
    // one takes the new names into its list.
    for (auto& [hash, names] : archive.directories) {
        const auto at = std::lower_bound(directories_.begin(), directories_.end(), hash,
                                         [](const PackageDirectory& d, std::uint32_t h) { return d.hash < h; });
        if (at == directories_.end() || at->hash != hash) {
            std::sort(names.begin(), names.end());
            names.erase(std::unique(names.begin(), names.end()), names.end());
            directories_.insert(at, PackageDirectory{hash, std::move(names)});
        } else {
            for (const std::string& name : names)
                InsertName(at->names, name);
        }
    }

    // The last entry read for a path wins, within this index and over earlier archives.
    const auto archiveNumber = static_cast<std::uint32_t>(archiveNames_.size());
    // The number is the index this archive gets in the three archive vectors pushed at the end.
    for (PackageEntry& entry : archive.entries)
        entry.archive = archiveNumber;
    // Stable, so equal keys keep their read order and the last of each run is the one read last.
    std::stable_sort(archive.entries.begin(), archive.entries.end(),
                     [](const PackageEntry& a, const PackageEntry& b) { return a.key < b.key; });
    std::vector<PackageEntry> merged;
    merged.reserve(entries_.size() + archive.entries.size());
    auto old = entries_.begin();
    // One pass merges the sorted lists. entries_ holds each key at most once, so skipping one old
    // entry drops the one replaced. Example: old keys 3, 7 and new 5, 7a, 7b give 3, 5, 7b.
    for (auto next = archive.entries.begin(); next != archive.entries.end();) {
        auto last = next;
        while (last + 1 != archive.entries.end() && (last + 1)->key == next->key)
            ++last;
        while (old != entries_.end() && old->key < next->key)
            merged.push_back(*old++);
        if (old != entries_.end() && old->key == next->key)
            ++old;
        merged.push_back(*last);
        next = last + 1;
    }
    merged.insert(merged.end(), old, entries_.end());
    // Replacing the vector invalidates every PackageEntry pointer handed out before.
    entries_ = std::move(merged);

    archiveNames_.push_back(path);
    archiveFilePaths_.push_back(*systemPath);
    // The handle is pushed whatever it is; Close closes only valid ones.
    archiveStreams_.push_back(GetFileApi().OpenSystemRead(systemPath->c_str()));
    return true;
}

void PackageFileSystem::Close()
{
    FileApi& api = GetFileApi();
    for (FileHandle stream : archiveStreams_) {
        if (api.IsValidHandle(stream))
            api.CloseFile(stream);
    }
    archiveStreams_.clear();
    archiveNames_.clear();
    archiveFilePaths_.clear();
    entries_.clear();
    directories_.clear();
    relativeBaseLength_ = absoluteBaseLength_ = 0;
    std::lock_guard lock(resourceMutex_);
    resourceDirectories_.clear();
}

const std::string& PackageFileSystem::ArchiveFilePath(std::uint32_t archiveNumber) const
{
    // An unknown number yields an empty string that lives as long as the program.
    static const std::string none;
    return archiveNumber < archiveFilePaths_.size() ? archiveFilePaths_[archiveNumber] : none;
}

// The prefix the NUL-terminated forms drop: the absolute folder, or the relative folder after ".\".
std::size_t PackageFileSystem::PrefixToDrop(const char* path, std::size_t length) const
{
    // An absolute path longer than the absolute base loses that many leading bytes.
    if (length > absoluteBaseLength_ && IsAbsolutePath(path, length))
        return absoluteBaseLength_;
    // With "data\a.pak" opened (base 5), ".\data\x.txt" drops 7 and hashes "x.txt"; min keeps a
    // short path from being overrun.
    if (length >= 2 && path[0] == '.' && path[1] == '\\')
        return std::min<std::size_t>(relativeBaseLength_ + 2, length);
    return 0;
}

std::uint32_t PackageFileSystem::PathKey(const char* path) const
{
    if (path == nullptr || *path == '\0')
        return 0;
    const std::size_t length = std::strlen(path);
    const std::size_t drop = PrefixToDrop(path, length);
    return HashPath(path + drop, length - drop);
}

std::uint32_t PackageFileSystem::PathKey(const std::string& path) const
{
    const std::size_t length = path.size();
    const std::size_t relative = relativeBaseLength_;
    std::size_t drop = 0;
    // Unlike the NUL-terminated form, "./" counts like ".\", a path shorter than its prefix keeps
    // all its bytes, and any other relative path loses the relative folder: with base 5,
    // "data\x.txt" hashes as "x.txt".
    if (length > absoluteBaseLength_ && IsAbsolutePath(path.data(), length))
        drop = absoluteBaseLength_;
    else if (length >= 2 && path[0] == '.' && IsSeparator(path[1]))
        drop = length >= relative + 2 ? relative + 2 : 0;
    else
        drop = std::min(relative, length);
    return HashPath(path.data() + drop, length - drop);
}

const PackageEntry* PackageFileSystem::FindEntryByKey(std::uint32_t key) const
{
    // entries_ is sorted with one entry per key, so the first entry not below key is the only
    // candidate.
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), key,
                                     [](const PackageEntry& e, std::uint32_t k) { return e.key < k; });
    return at != entries_.end() && at->key == key ? &*at : nullptr;
}

const PackageEntry* PackageFileSystem::FindEntry(const char* path) const
{
    return FindEntryByKey(PathKey(path));
}

const PackageEntry* PackageFileSystem::FindEntry(const std::string& path) const
{
    return FindEntryByKey(PathKey(path));
}

std::uint32_t PackageFileSystem::DirectoryKey(const char* directoryPath) const
{
    // Only null gives 0; an empty path is hashed like any other.
    if (directoryPath == nullptr)
        return 0;
    const std::size_t length = std::strlen(directoryPath);
    std::size_t drop = PrefixToDrop(directoryPath, length);
    // A folder's "./" is the current folder, as ".\\" is: "./data/x" names the folder "data/x".
    if (drop == 0 && length >= 2 && directoryPath[0] == '.' && directoryPath[1] == '/')
        drop = std::min<std::size_t>(relativeBaseLength_ + 2, length);
    return HashDirectoryPath(directoryPath + drop, length - drop);
}

std::uint32_t PackageFileSystem::DirectoryKey(const std::string& directoryPath) const
{
    return DirectoryKey(directoryPath.c_str());
}

bool PackageFileSystem::FindDirectory(const char* directoryPath, NameIterator& first, NameIterator& last) const
{
    return FindDirectoryByKey(DirectoryKey(directoryPath), first, last);
}

bool PackageFileSystem::FindDirectoryByKey(std::uint32_t key, NameIterator& first, NameIterator& last) const
{
    const auto at = std::lower_bound(directories_.begin(), directories_.end(), key,
                                     [](const PackageDirectory& d, std::uint32_t k) { return d.hash < k; });
    if (at == directories_.end() || at->hash != key)
        return false;
    // These point into directories_ and hold only until the next Open or Close.
    first = at->names.begin();
    last = at->names.end();
    return true;
}

bool PackageFileSystem::FindDirectory(const std::string& directoryPath, NameIterator& first,
                                      NameIterator& last) const
{
    return FindDirectoryByKey(DirectoryKey(directoryPath), first, last);
}

void PackageFileSystem::AddResourceDirectory(const char* directoryPath)
{
    if (directoryPath == nullptr)
        return;
    const std::size_t length = std::strlen(directoryPath);
    // The given path is hashed whole, no prefix dropped; a repeat is recognized by hash alone.
    const std::uint32_t hash = HashPath(directoryPath, length);
    std::lock_guard lock(resourceMutex_);
    for (const ResourceDirectory& known : resourceDirectories_) {
        if (known.hash == hash)
            return;
    }
    // length is how many leading bytes of a query IsInResourceDirectory hashes.
    resourceDirectories_.push_back({hash, length});
}

bool PackageFileSystem::IsInResourceDirectory(const char* path, std::size_t length) const
{
    if (path == nullptr || length == 0)
        return false;
    // The query loses the archive prefix first: with "data\a.pak" opened (base 5),
    // ".\data\bgm\a.ogg" is tested as "bgm\a.ogg", whose first 4 bytes match a directory added as
    // "bgm\".
    const std::size_t drop = PrefixToDrop(path, length);
    const char* rest = path + drop;
    const std::size_t remaining = length - drop;
    std::lock_guard lock(resourceMutex_);
    for (const ResourceDirectory& directory : resourceDirectories_) {
        // A prefix test on bytes, not on path components.
        if (remaining >= directory.length && HashPath(rest, directory.length) == directory.hash)
            return true;
    }
    return false;
}

PackageFileSystem* GetPackageFileSystem()
{
    // Null when none is published.
    return g_packageFileSystem.load();
}

void SetPackageFileSystem(PackageFileSystem* packageFileSystem)
{
    g_packageFileSystem.store(packageFileSystem);
}

}  // namespace GX4
