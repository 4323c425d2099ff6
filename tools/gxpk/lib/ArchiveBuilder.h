#pragma once

#include "tools/gxpk/lib/ArchiveKeyFile.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace GX4::Tools {

using Bytes = std::vector<std::uint8_t>;

// One file to pack. The path is relative to the archive's folder, '/' separators, code page 932.
struct ArchiveMember {
    std::string path;
    Bytes content;
    std::array<std::uint8_t, 16> scramblingKey{};  // all zero leaves the bytes as they are
    bool storeContentHash = true;
};

// The index records (one payload per block, in file order) and the scrambled data area.
struct ArchiveLayout {
    std::vector<Bytes> indexRecords;
    Bytes dataArea;
};

// A fresh random scrambling key.
std::array<std::uint8_t, 16> RandomScramblingKey();

// Lays the members out in the order given. With directories, every folder that holds a member
// gets a directory record, and the zlib-packed name lists follow; without, the index has none.
ArchiveLayout LayOutArchive(const std::vector<ArchiveMember>& members, std::uint32_t blockSize,
                            bool withDirectories = true);

// 00 01 FF..FF 00 payload, blockSize bytes long; the payload must leave at least 8 bytes of FF.
Bytes PadIndexRecord(const Bytes& payload, std::uint32_t blockSize);
// The private-key step over exactly blockSize bytes, written as blockSize big-endian bytes.
Bytes SignIndexBlock(const ArchiveKeyFile& key, const Bytes& paddedBlock);

// "GXPK", the version byte, every record padded and signed, then the data area.
Bytes WriteArchive(const ArchiveKeyFile& key, const ArchiveLayout& layout);

}  // namespace GX4::Tools
