#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace GX4 {

class PackageFileReader;
class PackageFileSystem;

// Largest file a loader reads into memory.
inline constexpr std::uint64_t kMaxLoadedFileBytes = 512ull << 20;

// Reads the open member from its first byte to its end (descrambled). False when it is larger
// than kMaxLoadedFileBytes or fewer bytes arrive than its size promises.
bool ReadMemberBytes(PackageFileReader& reader, std::vector<std::uint8_t>& bytes);

// Opens path (an archive member with a package file system, else a loose file) and reads all
// of it; false when it does not open or cannot be read whole.
bool ReadFileBytes(const char* path, PackageFileSystem* packageFileSystem, std::vector<std::uint8_t>& bytes);

// Reads n bytes from the reader's position, appending them; false when fewer arrive.
bool AppendMemberBytes(PackageFileReader& reader, std::uint32_t n, std::vector<std::uint8_t>& bytes);

}  // namespace GX4
