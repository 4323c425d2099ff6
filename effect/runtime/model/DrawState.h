#pragma once

#include <cstdint>

#include "effect/runtime/math/Matrix.h"

namespace pfx::model {

// Per-call state of one command-list draw: the constants it hands the renderer and the
// material switch (zero: the file's specular and emission colours are ignored; the Model
// emitter passes its lit flag). The pointed-to values must outlive the draw.
struct DrawState {
    math::Vector colorScale{1, 1, 1, 1};
    math::Vector offsetPosition{0, 0, 0, 1};
    const math::Matrix* worldMatrix = nullptr;
    const math::Vector* texture0Scroll = nullptr;
    float fogFactor = 0.0f;
    std::uint8_t materialSwitch = 0;
};

// What the draw-call hook receives for one mesh: vertex and index data in memory (tag 6) or the
// two device buffers (tag 7).
struct MeshDrawCall {
    const void* vertices = nullptr;
    std::int32_t stride = 0;
    std::int32_t primitiveType = 4;  // triangle list
    std::int32_t indexFormat = 101;  // 16-bit
    const void* indices = nullptr;
    const void* indexBuffer = nullptr;
    const void* vertexBuffer = nullptr;
    std::int32_t indexCount = 0;
};

}  // namespace pfx::model
