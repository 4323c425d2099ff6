#pragma once

#include "core/files/data/BlobWriter.h"

#include <squirrel.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A body of `repeats` entries {0 = array of `count` nulls} with no elements written, then as
// many zero bytes as the count's elements would take: each count passes a check against the
// bytes left, while together they claim those bytes over and over. It compresses to almost
// nothing. With distinct keys every array stays in the table read; with one key each replaces
// the one before.
GX4::BlobWriter RepeatedArrayHeaders(int repeats, std::uint32_t count, bool distinctKeys);

// A body of `containers` nested tables, the innermost holding {0 = 7}: past kMaxBlobNesting it
// is what no writer here writes.
GX4::BlobWriter NestedTablesBody(int containers);

// A memory blob (the network form) of a hand-made body: its length, then its zlib stream.
std::vector<std::uint8_t> MemoryBlobOf(const GX4::BlobWriter& body);

// A table file (the form SaveTable writes) of a hand-made body: its stream's length, then the stream.
std::vector<std::uint8_t> TableFileOf(const GX4::BlobWriter& body);

// The four keys of the table the cut-body cases start from: {a = 1, b = "two", c = [3, 4], d = {e = 5}}.
inline constexpr const char* kFourKeyTable = "{ a = 1, b = \"two\", c = [3, 4], d = { e = 5 } }";
GX4::BlobWriter FourKeyBody();

// Bodies whose stream is whole but whose data is not: {a = 1, then r = an array of 1,000,000
// elements with none written}, and {a = 1, then s = a string of 1000 bytes with 3 present}.
GX4::BlobWriter ArrayCountPastTheEndBody();
GX4::BlobWriter TextPastTheEndBody();

// Bytes in place of whole ones, with the start of the reason the reader gives for them.
struct CutBlob {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string reason;
};

// Memory blobs a peer may send in place of FourKeyBody's: cut in half, not compressed data,
// stating 0 bytes in front of its stream, and the two bodies above.
std::vector<CutBlob> CutFourKeyBlobs();

// A whole table file cut in half, after 12 bytes, one byte short and inside its length (also as
// zero bytes), one of its length whose stream is not compressed data, and the whole file behind
// lengths that state more than it holds (1000 bytes more, 0xFFFFFFFF, 0xFFFFFC01).
std::vector<CutBlob> CutTableFiles(const std::vector<std::uint8_t>& whole);

// The elements of every array in the value, nested ones included: what reading it allocated.
std::size_t ArrayElements(HSQUIRRELVM vm, const HSQOBJECT& value);
