#include <cstdlib>
#include <cstring>

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/model/CommandList.h"
#include "effect/runtime/model/M3dgModelHandle.h"

// A model that validates must be safe to animate, draw (without a device) and sample: every
// curve, node, mesh and surface read stays inside the image (the sanitizers watch the reads).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pfx::model;
    std::unique_ptr<ModelImage> image = ModelImage::Create(std::vector<std::uint8_t>(data, data + size));
    if (!image) {
        return 0;
    }
    M3dgModelHandle handle(std::move(image));
    pfx::DrawInfo info;
    DrawState state;
    pfx::math::Matrix world;
    state.worldMatrix = &world;
    for (float frame : {-30.0f, 0.0f, 17.0f, 600.0f}) {
        DrawParams params;
        params.frame = frame;
        handle.Draw(params, info, state);
    }
    handle.SetProgramFlags();
    MeshSurface surface;
    if (GetMeshData(handle.Image(), surface)) {
        float sum = 0.0f;
        for (std::int32_t i = 0; i < surface.indexCount; ++i) {
            const std::uint16_t index = surface.indices[i];
            if (index >= surface.vertexCount) {
                std::abort();
            }
            float x;
            std::memcpy(&x, surface.positions + index * surface.positionStride, sizeof x);
            std::memcpy(&x, surface.normals + index * surface.normalStride + 8, sizeof x);
            sum += x;
        }
        for (std::int32_t t = 0; t < surface.indexCount / 3; ++t) {
            sum += surface.areaPrefix[t];
        }
        volatile float keep = sum;
        (void)keep;
    }
    return 0;
}
