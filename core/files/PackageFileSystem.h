#pragma once

#include "core/files/FileApi.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace GX4 {

struct PackageKey;

// One archive member as the index describes it.
struct PackageEntry {
    std::uint32_t key = 0;            // entry-table key: the member's path hash
    std::uint32_t archive = 0;        // archive number: position in the list of opened archives
    std::uint32_t pathHash = 0;
    std::uint32_t contentHash = 0;    // 0 when the builder stored none
    std::uint32_t offset = 0;         // absolute position of the first byte in the archive file
    std::uint32_t size = 0;
    std::array<std::uint8_t, 16> scramblingKey{};
};

// The names of one archive directory, merged over all archives: sorted by byte value, unique.
struct PackageDirectory {
    std::uint32_t hash = 0;
    std::vector<std::string> names;
};

// The opened package archives: member lookup by path hash, directory name lists and the
// resource directories that scripts register. Opened and closed on the start-up thread; the
// tables are then only read, from any thread.
class PackageFileSystem {
public:
    using NameIterator = std::vector<std::string>::const_iterator;

    PackageFileSystem();
    ~PackageFileSystem();
    PackageFileSystem(const PackageFileSystem&) = delete;
    PackageFileSystem& operator=(const PackageFileSystem&) = delete;

    // Reads and verifies the archive's index and adds its members and directory names. Without
    // a key the program's own key is used. False (and nothing added) when the file cannot be
    // opened, is not an archive, any index block fails, the index is inconsistent with the file
    // or it holds no member.
    bool Open(const char* archivePath, const PackageKey* key = nullptr);
    bool Open(const std::string& archivePath, const PackageKey* key = nullptr);
    // Why the last Open answered false, in words; empty after one that succeeded or found no
    // file of the name.
    const std::string& Refusal() const { return refusal_; }
    void Close();

    std::uint32_t PathKey(const char* path) const;
    std::uint32_t PathKey(const std::string& path) const;
    const PackageEntry* FindEntry(const char* path) const;
    const PackageEntry* FindEntry(const std::string& path) const;
    const PackageEntry* FindEntryByKey(std::uint32_t key) const;

    // Drops the prefixes PathKey(const char*) drops, and a leading "./" as ".\\" is dropped.
    std::uint32_t DirectoryKey(const char* directoryPath) const;
    std::uint32_t DirectoryKey(const std::string& directoryPath) const;
    // True when the directory is known; first/last then span its names.
    bool FindDirectory(const char* directoryPath, NameIterator& first, NameIterator& last) const;
    bool FindDirectory(const std::string& directoryPath, NameIterator& first, NameIterator& last) const;

    void AddResourceDirectory(const char* directoryPath);
    bool IsInResourceDirectory(const char* path, std::size_t length) const;

    // The archive names as given to Open, in opening order (index = archive number).
    const std::vector<std::string>& ArchiveNames() const { return archiveNames_; }
    // Where members of an archive are read from, as the system spells it (FileApi::OpenSystemRead):
    // fixed when the archive was opened, so a later change of the current directory reads the
    // same file.
    const std::string& ArchiveFilePath(std::uint32_t archiveNumber) const;

    std::uint32_t RelativeBaseLength() const { return relativeBaseLength_; }
    std::uint32_t AbsoluteBaseLength() const { return absoluteBaseLength_; }
    const std::vector<PackageEntry>& Entries() const { return entries_; }
    const std::vector<PackageDirectory>& Directories() const { return directories_; }

private:
    struct ResourceDirectory {
        std::uint32_t hash;
        std::size_t length;
    };

    std::size_t PrefixToDrop(const char* path, std::size_t length) const;
    bool FindDirectoryByKey(std::uint32_t key, NameIterator& first, NameIterator& last) const;

    std::vector<std::string> archiveNames_;
    std::vector<std::string> archiveFilePaths_;
    std::vector<FileHandle> archiveStreams_;
    std::uint32_t relativeBaseLength_ = 0;
    std::uint32_t absoluteBaseLength_ = 0;
    std::vector<PackageEntry> entries_;
    std::vector<PackageDirectory> directories_;
    mutable std::mutex resourceMutex_;  // scripts append while loader threads test
    std::vector<ResourceDirectory> resourceDirectories_;
    std::string refusal_;
};

// The process-wide package file system pointer. Start-up publishes its package file system
// here after the first archive opened (it stays null when none did) and clears it after the
// game stopped; every loader that reads game data passes GetPackageFileSystem() on to
// PackageFileReader::OpenFromPackage (null means loose files on the disk).
PackageFileSystem* GetPackageFileSystem();
void SetPackageFileSystem(PackageFileSystem* packageFileSystem);

}  // namespace GX4
