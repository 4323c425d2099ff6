#pragma once

#include "core/files/PackageFileSystem.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace GX4 {

class FileReader;
class IndexDecoder;

// What one archive's index holds, read and checked whole before any of it is used.
struct PackageIndex {
    // Directory hash -> the names the name stream gave it, in stored order.
    std::map<std::uint32_t, std::vector<std::string>> directories;
    // In index order; offsets are absolute in the archive file, archive numbers not yet set.
    std::vector<PackageEntry> entries;
    // Why the index was refused (empty when it was read).
    std::string refusal;
};

// Reads the archive's magic, version and index through reader, checking every count, size and
// offset against the file's size before it is used. False on any fault; index then holds
// nothing but the refusal.
bool ReadPackageIndex(FileReader& reader, IndexDecoder& decoder, PackageIndex& index);

}  // namespace GX4
