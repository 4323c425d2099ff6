/*
 * Test helpers for the archive tests: temporary folders that remove themselves, a scoped change of
 * current directory, two cached key pairs, deterministic byte content, archive members, and
 * archive writing. WriteArchive with members lays them out with the key's block size and then goes
 * through the layout overload, which serialises and writes the file. TestKey and OtherKey each
 * build their key once and hand out the same object on every later call.
 */
#include "tests/core/files/ArchiveFixture.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace Fixture {

TempFolder::TempFolder()
{
    // The engine is seeded once per process and shared by every TempFolder, so each new folder
    // takes the next draw in the sequence.
    static std::mt19937 names{std::random_device{}()};
    path_ = std::filesystem::temp_directory_path() / ("vireo-files-" + std::to_string(names()));
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder()
{
    // The error_code overload keeps the destructor from throwing, and a folder that cannot be
    // removed is simply left behind.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// previous_ is captured in the initializer list before the switch, so the destructor can always
// return to it; if the switch throws, nothing has changed.
CurrentDirectory::CurrentDirectory(const std::filesystem::path& path) : previous_(std::filesystem::current_path())
{
    std::filesystem::current_path(path);
}

CurrentDirectory::~CurrentDirectory()
{
    std::filesystem::current_path(previous_);
}

const ArchiveKeyFile& TestKey()
{
    // If loading throws, the static is not initialised and the next call tries the load again.
    static const ArchiveKeyFile key = [] {
        std::string error;
        auto loaded = GX4::Tools::LoadArchiveKeyFile(VIREO_SOURCE_DIR "/tools/keys/test-archive.key", error);
        if (!loaded)
            throw std::runtime_error(error);
        return *loaded;
    }();
    return key;
}

const ArchiveKeyFile& OtherKey()
{
    static const ArchiveKeyFile key = GX4::Tools::GenerateArchiveKey(512);
    return key;
}

Bytes PseudoRandomBytes(std::size_t size, std::uint32_t seed)
{
    // The same seed always gives the same bytes, and each byte keeps only the low 8 bits of a
    // 32-bit draw.
    std::mt19937 engine(seed);
    Bytes bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(engine());
    return bytes;
}

ArchiveMember Member(const std::string& path, const Bytes& content, bool scrambled)
{
    ArchiveMember member;
    member.path = path;
    member.content = content;
    // Every scrambled call draws a new key, so two members built from equal content still carry
    // different scrambling keys.
    if (scrambled)
        member.scramblingKey = GX4::Tools::RandomScramblingKey();
    return member;
}

ArchiveMember Member(const std::string& path, const std::string& text, bool scrambled)
{
    return Member(path, Bytes(text.begin(), text.end()), scrambled);
}

Bytes ReadFile(const std::string& path)
{
    // A missing file yields an empty Bytes rather than an error.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string WriteArchive(const std::string& path, const std::vector<ArchiveMember>& members,
                         const ArchiveKeyFile& key, bool withDirectories)
{
    return WriteArchive(path, GX4::Tools::LayOutArchive(members, key.publicKey.blockSize, withDirectories), key);
}

std::string WriteArchive(const std::string& path, const ArchiveLayout& layout, const ArchiveKeyFile& key)
{
    WriteFile(path, GX4::Tools::WriteArchive(key, layout));
    return path;
}

std::size_t BlockOffset(std::size_t i, const ArchiveKeyFile& key)
{
    // For example, with a block size of 64, block 2 starts at 5 + 2 * 64 = 133.
    return 5 + i * key.publicKey.blockSize;
}

}  // namespace Fixture
