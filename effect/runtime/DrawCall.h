#pragma once

#include <cstdint>

namespace pfx {

// The draw record handed to the vertex manager: ten native words, of which the engine reads
// the first vertex, the stride, the primitive type, the stream and the vertex count.
struct DrawCall {
    const void* firstVertex = nullptr;
    std::uintptr_t stride = 0;
    std::uintptr_t primitiveType = 4;
    std::uintptr_t indexFormat = 101;
    std::uintptr_t unused4 = 0;
    std::uintptr_t stream = 0;
    std::uintptr_t firstVertexOffset = 0;
    std::uintptr_t rowWord = 0;
    std::uintptr_t unused8 = 0;
    std::uintptr_t vertexCount = 0;
};

}  // namespace pfx
