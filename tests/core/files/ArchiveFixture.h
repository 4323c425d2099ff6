#pragma once

#include "tools/bytewriter/ByteWriter.h"
#include "tools/gxpk/lib/ArchiveBuilder.h"
#include "tools/gxpk/lib/ArchiveKeyFile.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Fixture {

using GX4::Tools::ArchiveKeyFile;
using GX4::Tools::ArchiveLayout;
using GX4::Tools::ArchiveMember;
using GX4::Tools::Bytes;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Switches the current directory for the lifetime of the object.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::filesystem::path& path);
    ~CurrentDirectory();

private:
    std::filesystem::path previous_;
};

// The repository's test key pair, and a second pair that signs with another key.
const ArchiveKeyFile& TestKey();
const ArchiveKeyFile& OtherKey();

Bytes PseudoRandomBytes(std::size_t size, std::uint32_t seed);
ArchiveMember Member(const std::string& path, const Bytes& content, bool scrambled = true);
ArchiveMember Member(const std::string& path, const std::string& text, bool scrambled = true);

// WriteFile(path, bytes) comes from the byte writer.
Bytes ReadFile(const std::string& path);

// Writes an archive of the members signed with key and returns its path.
std::string WriteArchive(const std::string& path, const std::vector<ArchiveMember>& members,
                         const ArchiveKeyFile& key = TestKey(), bool withDirectories = true);
std::string WriteArchive(const std::string& path, const ArchiveLayout& layout, const ArchiveKeyFile& key = TestKey());

// The offset of index block i in an archive signed with key.
std::size_t BlockOffset(std::size_t i, const ArchiveKeyFile& key = TestKey());

}  // namespace Fixture
