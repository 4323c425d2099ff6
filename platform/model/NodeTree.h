#pragma once

#include "core/files/ByteCursor.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace GX4 {

// Reads a node tree stored depth-first as child lists: a 32-bit count, then each child's record
// followed by its own child list. readChild(parentIndex) reads one record and returns the
// index it gave the new node, or -1 to stop. The walk keeps its own stack, so a deep tree
// cannot exhaust the call stack, and each count is bounded by the bytes left (every record
// takes at least minimumRecordBytes). False when the data ends early or a record fails.
bool ReadNodeTree(ByteCursor& in, std::int32_t rootIndex, std::size_t minimumRecordBytes,
                  const std::function<std::int32_t(std::int32_t parentIndex)>& readChild);

}  // namespace GX4
