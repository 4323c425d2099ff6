#include "platform/model/Mesh.h"

#include <cstdlib>

// A mesh that reads must be safe to draw: parents precede children, every index names a vertex
// and every subset lies inside the index and vertex ranges.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    GX4::ByteCursor in(data, size);
    GX4::_Mesh mesh;
    if (!mesh.Read(in))
        return 0;
    for (const auto& node : mesh.nodes) {
        if (node->parent != nullptr && node->parent->index >= node->index)
            std::abort();
        if (!node->geometry)
            continue;
        const auto& geometry = *node->geometry;
        for (std::uint32_t i = 0; i < geometry.indexCount; ++i) {
            if (geometry.Index(i) >= geometry.vertexCount)
                std::abort();
        }
        for (const auto& subset : geometry.subsets) {
            if (subset.startIndex + 3ull * subset.triangleCount > geometry.indexCount ||
                static_cast<std::uint64_t>(subset.minVertexIndex) + subset.vertexCount > geometry.vertexCount)
                std::abort();
        }
        if (node->materials.size() != geometry.materialNames.size())
            std::abort();
    }
    return 0;
}
