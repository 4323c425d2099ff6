#pragma once

#include "core/files/PackageFileSystem.h"
#include "tools/gxpk/lib/ArchiveBuilder.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string Path(const std::string& name) const { return (root_ / name).string(); }

private:
    std::filesystem::path root_;
};

void WriteDiskFile(const std::string& path, std::string_view bytes);
void WriteDiskFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::string ReadDiskFile(const std::string& path);

// An archive of the members (scrambled with random keys, signed with the repository's test
// key) written to path, opened and published as the global package file system while the
// object lives.
class PublishedTestArchive {
public:
    using Members = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

    PublishedTestArchive(const std::string& path, const Members& members);
    ~PublishedTestArchive();
    PublishedTestArchive(const PublishedTestArchive&) = delete;
    PublishedTestArchive& operator=(const PublishedTestArchive&) = delete;

    bool IsOpen() const { return open_; }

private:
    GX4::PackageFileSystem packages_;
    bool open_ = false;
};
