#pragma once

#include "core/files/PackageFileSystem.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace GX4 {

// Lists the files of one directory of the archives, or of the disk, optionally filtered by an
// ECMAScript regular expression that must match the whole file name.
class FileFinder {
public:
    // Starts an enumeration. With a package file system the archives' directory is listed (no
    // fall-back to the disk); without one the disk folder. True with `current` set to the first
    // match. An invalid pattern, or one beyond the limits below, throws std::regex_error.
    static bool FindFirst(PackageFileSystem* packageFileSystem, FileFinder& finder, const char* directoryPath,
                          const char* pattern);
    // True with `current` set to the next match; false at the end, and again after that.
    static bool FindNext(FileFinder& finder);

    // The regular-expression compiler recurses per character and per group: longer or deeper
    // patterns could exhaust the stack, which no handler can catch, so they are refused first.
    static constexpr std::size_t kMaxPatternBytes = 4096;
    static constexpr int kMaxPatternNesting = 64;
    static bool IsPatternWithinLimits(const char* pattern);

    // The path of the current match: the directory as given joined with the file name.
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
    std::optional<std::regex> pattern_;
};

}  // namespace GX4
