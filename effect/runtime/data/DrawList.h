#pragma once

#include <cstdint>

namespace pfx {

// One primitive's (or, merged, one batch's) draw entry.
struct DrawEntry {
    std::uint32_t nodeIndex = 0;
    std::uint32_t primitiveCount = 0;
    std::uint32_t vertexPosition = 0;  // bytes from the node's first vertex in the row
    float depth = 0.0f;
};

// An emitter's entries in the order it wrote them.
struct DrawList {
    std::int32_t count = 0;
    std::int32_t capacity = 0;
    DrawEntry* entries = nullptr;
};

// References to entries, merged across an instance's emitters in depth order.
struct MergeList {
    std::int32_t count = 0;
    std::int32_t capacity = 0;
    DrawEntry** entries = nullptr;
};

}  // namespace pfx
