#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Zan {

class IFileIO;

// One entry of a stored property block.
struct StoredProperty {
    std::string name;
    std::uint32_t legacyCode = 0;
    std::uint32_t typeId = 0;
    std::uint32_t size = 0;
    std::uint32_t memberOffset = 0;
};

struct StoredBlock {
    // The first `used` entries are the block's; the others keep their storage for the next read.
    std::vector<StoredProperty> entries;
    std::size_t used = 0;
    // 0 without schema; the stored version with one.
    std::int32_t schemaVersion = 0;
};

// Reads a property block into block: u32 count, then per entry the name (string) and u32 legacy
// code, then with schema a u32 version and per entry type id, size and member offset. Entries
// are added as their bytes arrive. False, with no entries, when the count claims more entries
// than the bytes after it could hold (each takes at least 8), noted for the load to report
// (NoteReadFault).
bool ReadPropertyBlock(IFileIO* stream, bool schema, StoredBlock& block);

// Skips one stored value: a string by its own u32 length, anything else by its size.
bool SkipStoredValue(IFileIO* stream, std::uint32_t legacyCode, std::uint32_t size);

}  // namespace Zan
