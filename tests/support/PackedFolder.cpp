/*
 * Builds an archive from a folder by running the archive tool's build command in-process with the
 * test key, then opens it with that key's public half. Failures are kept as text in error_ rather
 * than thrown. The padding file exists only while the build runs, so the folder is left holding
 * what it was given. Published swaps the process-wide package file system in and puts the earlier
 * one back when it is destroyed, so it must not outlive the PackedFolder whose system it points
 * to.
 */
#include "tests/support/PackedFolder.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "tools/gxpk/lib/ArchiveKeyFile.h"
#include "tools/gxpk/lib/GxpkCommand.h"

namespace TestSupport {

namespace {

constexpr const char* kTestKeyFile = VIREO_SOURCE_DIR "/tools/keys/test-archive.key";

// Fills the padding from a fixed-seed linear congruential step, keeping the top byte of each
// state, so every run packs the same bytes and they vary from byte to byte.
void WritePadding(const std::filesystem::path& path)
{
    std::vector<char> bytes(PackedFolder::kPaddingBytes);
    std::uint32_t state = 0x9E3779B9u;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

PackedFolder::PackedFolder(const std::filesystem::path& folder, const std::filesystem::path& archive)
{
    const std::filesystem::path padding = folder / kPaddingName;
    WritePadding(padding);
    // Built beside the folder, so the archive does not pack itself, then moved into place.
    const std::filesystem::path building = folder.parent_path() / (folder.filename().string() + ".packing");
    std::ostringstream out;
    std::ostringstream err;
    const int status =
        GX4::Tools::RunGxpk({"build", "--key", kTestKeyFile, "--out", building.string(), folder.string()}, out, err);
    // Removed whether or not the build succeeded, so a failed build leaves no padding in the
    // folder.
    std::filesystem::remove(padding);
    if (status != 0) {
        error_ = "gxpk build failed: " + err.str();
        return;
    }
    // Only a successful build reaches this point; a failed one returns with error_ set and moves
    // nothing to the archive path.
    std::filesystem::rename(building, archive);
    // The tool signed with the test key: open with its public half, whatever key the program
    // was built with.
    std::string keyError;
    const auto key = GX4::Tools::LoadArchiveKeyFile(kTestKeyFile, keyError);
    if (!key)
        error_ = keyError;
    else if (!system_.Open(archive.string(), &key->publicKey))
        error_ = "the packed archive does not open";
}

PackedFolder::~PackedFolder()
{
    system_.Close();
}

// Keeps the system that was published before, so nested Published objects put things back in
// reverse order.
PackedFolder::Published::Published(PackedFolder& packed) : previous_(GX4::GetPackageFileSystem())
{
    GX4::SetPackageFileSystem(&packed.system_);
}

PackedFolder::Published::~Published()
{
    GX4::SetPackageFileSystem(previous_);
}

std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace TestSupport
