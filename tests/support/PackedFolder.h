#pragma once

// The same files loose on the disk and packed into an archive by the archive tool's own build
// command, so a loader can be run over both and the results compared. A padding file whose name
// sorts before every other is packed first, so each member lies far into the archive: a reader
// that mixes up positions in the archive with positions in the member shows.

#include <filesystem>
#include <string>

#include "core/files/PackageFileSystem.h"

namespace TestSupport {

class PackedFolder {
public:
    // Packs every file under folder into archive, which may lie in folder itself, as a game's
    // archives lie beside its loose files (absolute paths then find the same members).
    PackedFolder(const std::filesystem::path& folder, const std::filesystem::path& archive);
    ~PackedFolder();
    PackedFolder(const PackedFolder&) = delete;
    PackedFolder& operator=(const PackedFolder&) = delete;

    // Empty when the archive was built and opened; otherwise what went wrong.
    const std::string& Error() const { return error_; }
    GX4::PackageFileSystem& System() { return system_; }

    // Publishes the archive as the process-wide package file system for the object's lifetime.
    class Published {
    public:
        explicit Published(PackedFolder& packed);
        ~Published();
        Published(const Published&) = delete;
        Published& operator=(const Published&) = delete;

    private:
        GX4::PackageFileSystem* previous_;
    };

    static constexpr std::size_t kPaddingBytes = 300 * 1024;
    static constexpr const char* kPaddingName = "0-padding.bin";

private:
    GX4::PackageFileSystem system_;
    std::string error_;
};

// Every byte of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace TestSupport
