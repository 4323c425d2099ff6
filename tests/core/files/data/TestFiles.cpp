/*
 * Disk helpers for tests: a temporary folder with a random name that is removed with its contents
 * on destruction, whole-file byte writes and reads, and an archive built from in-memory members.
 * The archive is written to disk, opened with the repository's test key, and installed as the
 * global package file system until the object is destroyed.
 */
#include "TestFiles.h"

#include "tools/gxpk/lib/ArchiveKeyFile.h"

#include <fstream>
#include <iterator>
#include <random>

// The random_device value makes the folder name differ between runs; create_directories does not
// fail if the folder already exists.
TempFolder::TempFolder()
    : root_(std::filesystem::temp_directory_path() / ("vireo-data-" + std::to_string(std::random_device{}())))
{
    std::filesystem::create_directories(root_);
}

TempFolder::~TempFolder()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

void WriteDiskFile(const std::string& path, std::string_view bytes)
{
    // The temporary stream is closed at the end of the statement, so the file is complete on
    // return; write failures are not reported.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteDiskFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    WriteDiskFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string ReadDiskFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

PublishedTestArchive::PublishedTestArchive(const std::string& path, const Members& members)
{
    std::string error;
    const auto key = GX4::Tools::LoadArchiveKeyFile(VIREO_SOURCE_DIR "/tools/keys/test-archive.key", error);
    // Without the key nothing is written and open_ stays false, so IsOpen answers false.
    if (!key)
        return;
    std::vector<GX4::Tools::ArchiveMember> archiveMembers;
    for (const auto& [name, content] : members)
        archiveMembers.push_back({name, content, GX4::Tools::RandomScramblingKey()});
    WriteDiskFile(path, GX4::Tools::WriteArchive(*key, GX4::Tools::LayOutArchive(archiveMembers, 64)));
    open_ = packages_.Open(path, &key->publicKey);
    // Published only when opened, and the destructor tests the same flag, so it clears only what
    // this object set.
    if (open_)
        GX4::SetPackageFileSystem(&packages_);
}

PublishedTestArchive::~PublishedTestArchive()
{
    if (open_)
        GX4::SetPackageFileSystem(nullptr);
}
