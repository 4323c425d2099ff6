#pragma once

#include "core/files/FileNamePattern.h"
#include "core/files/PackageFileSystem.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace GX4 {

// Lists the files of one directory of the archives, or of the disk, optionally filtered by an
// ECMAScript regular expression that must match the whole file name.
class FileFinder {
public:
    // Starts an enumeration. With a package file system the archives' directory is listed (no
    // fall-back to the disk); without one the disk folder. True with `current` set to the first
    // match. A pattern that does not compile or is beyond FileNamePattern's limits throws
    // PatternError (a std::regex_error), and so does FindFirst or FindNext when a match is
    // given up as too complex.
    static bool FindFirst(PackageFileSystem* packageFileSystem, FileFinder& finder, const char* directoryPath,
                          const char* pattern);
    // True with `current` set to the next match; false at the end, and again after that.
    static bool FindNext(FileFinder& finder);

    // The path of the current match: the directory as given joined with the file name (in the
    // archives a leading "./" of the directory is given as ".\\", which every reader takes).
    std::string current;

private:
    bool Matches(const std::string& name) const;
    bool SkipToMatchInPackage();
    bool SkipToMatchOnDisk();

    std::string directory_;
    PackageFileSystem* packageFileSystem_ = nullptr;
    PackageFileSystem::NameIterator nameCursor_{};
    PackageFileSystem::NameIterator nameEnd_{};
    struct DiskListing;
    std::shared_ptr<DiskListing> diskListing_;
    std::optional<FileNamePattern> pattern_;
};

}  // namespace GX4
