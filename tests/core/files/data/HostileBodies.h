#pragma once

#include "core/files/data/BlobWriter.h"

#include <squirrel.h>

#include <cstddef>
#include <cstdint>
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

// The elements of every array in the value, nested ones included: what reading it allocated.
std::size_t ArrayElements(HSQUIRRELVM vm, const HSQOBJECT& value);
