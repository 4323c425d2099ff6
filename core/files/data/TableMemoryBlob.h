#pragma once

#include <squirrel.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace GX4 {

// The memory and network form of a serialised table: u32 length of the uncompressed body,
// then the zlib stream of the body.

// Why PackTable wrote no blob.
enum class TableBlobFault {
    None,
    NotATable,
    CannotCarry,  // a value the format cannot carry, or nesting deeper than the reader goes
    TooLarge,     // the body passes the reader's largest
    DoesNotFit,   // the stream does not fit the destination
};

struct PackedTable {
    std::uint32_t length = 0;     // of the blob written; 0 when none is
    std::uint32_t rawLength = 0;  // of the body, once it is serialised
    TableBlobFault fault = TableBlobFault::None;
    std::string refusal;  // the entry the format cannot carry, for CannotCarry
};

// The blob of a table for a reader that takes bodies of at most largestRawLength bytes: the body
// is checked against that before it is packed, so the reader never meets a blob it refuses.
PackedTable PackTable(HSQUIRRELVM vm, const HSQOBJECT& object, void* destination, std::uint32_t capacity,
                      std::size_t largestRawLength);

// Writes the whole blob into destination and returns its length (4 + compressed length). 0 when
// the object is not a table, cannot be serialised, or its stream does not fit in capacity - 4
// (the destination's bytes are then of no use). A table holding a value the format cannot carry
// cannot be serialised: refusal then says which entry.
std::uint32_t CompressTable(HSQUIRRELVM vm, const HSQOBJECT& object, void* destination, std::uint32_t capacity,
                            std::string* refusal = nullptr);

// The same blob into a vector sized to fit; a non-table object (or a failure) empties it and gives 0.
std::uint32_t CompressTableToVector(HSQUIRRELVM vm, std::vector<std::uint8_t>& blob, const HSQOBJECT& object,
                                    std::string* refusal = nullptr);

// Reads a blob into the target table. Nothing happens (true) when the target is not a table, the
// blob is empty or is a raw length of 0 alone. A blob that is not whole is refused: false, the
// target unchanged and the reason in refusal. That is a blob cut inside its raw length, a raw
// length of 0 followed by more bytes (no writer makes it), a raw length past kMaxTableBodyBytes or
// past what the stream's bytes could inflate to, a stream that does not inflate to exactly the raw
// length, or a body the reader refuses (see ReadScriptValue).
bool DecompressTable(HSQUIRRELVM vm, const HSQOBJECT& target, const void* bytes, std::uint32_t length,
                     std::string* refusal = nullptr);
bool DecompressTableFromVector(HSQUIRRELVM vm, const std::vector<std::uint8_t>& blob, const HSQOBJECT& target,
                               std::string* refusal = nullptr);

}  // namespace GX4
