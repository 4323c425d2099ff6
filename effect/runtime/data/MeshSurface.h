#pragma once

// The surface of a model's mesh as random emission samples it: triangles by index, vertex
// positions and normals at byte strides, and the area prefix sums that choose a triangle by
// area. The arrays belong to the model image; the surface only points into them.

#include <cstdint>

namespace pfx::model {

struct MeshSurface {
    std::int32_t indexCount = 0;
    const std::uint16_t* indices = nullptr;
    const std::uint8_t* positions = nullptr;
    std::int32_t positionStride = 0;
    const std::uint8_t* normals = nullptr;
    std::int32_t normalStride = 0;
    std::int32_t vertexCount = 0;  // indices at or past it are not sampled
    float totalArea = 0.0f;
    const float* areaPrefix = nullptr;  // one per triangle: area of the triangles before it
    const float* further = nullptr;  // the mesh's further surface table, passed on
};

}  // namespace pfx::model
