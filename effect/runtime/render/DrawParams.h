#pragma once

// What a node draw hands the draws of each kind, the hooks and (for models) the model.

#include <cstdint>

#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/math/Vector.h"
#include "host/d3d9/D3D9Types.h"

namespace pfx {

class DrawInfo;
class RenderContext;

// The vertex description handed to the draw info's node-begin operation.
struct DrawLayout {
    static constexpr int kMaxElements = 7;
    D3DVERTEXELEMENT9 elements[kMaxElements] = {};
    std::int32_t elementCount = 0;
    const void* firstVertex = nullptr;
    std::int32_t vertexCount = 0;
    std::int32_t stride = 0;
    std::int32_t verticesPerPrimitive = 0;
    std::int32_t drawKind = 0;
    std::int32_t nodeIndex = 0;
    std::uintptr_t secondCount = 0;
};

// Built per node draw and handed to the program hook (and, for models, to the model).
struct DrawParams {
    const fxsln::Image::Record* resource = nullptr;
    const fxsln::Image::Record* resourceAgain = nullptr;
    math::Vector colourScale{1, 1, 1, 1};
    math::Vector positionOffset{0, 0, 0, 1};
    std::uintptr_t words[3] = {};
    // Model draws: the emitter's word at 696 and its lit byte, the instance record (92 bytes),
    // its texture offset (u, v, 0, 1) and the emitter's fog factor.
    std::int32_t modelWord = 0;
    std::uint8_t lit = 0;
    const std::uint8_t* instanceRecord = nullptr;
    math::Vector textureOffset{0, 0, 0, 1};
    float fogFactor = 0.0f;  // the emitter's, with a fog record
    const fxsln::Image* image = nullptr;
};

// What the pre-node and post-node hooks receive, and (without the layout) the blend-state hook.
struct NodeHookStep {
    const fxsln::Image::Record* resource = nullptr;
    const fxsln::Image::Record* resourceAgain = nullptr;
    const DrawLayout* layout = nullptr;
};

// The emitter's blend, depth, culling and alpha-test states through the cache, by draw kind
// (Model uses the Particle fields).
void SetEmitterRenderStates(RenderContext& context, const fxsln::Image& image, const fxsln::Image::Record& record,
                            std::int32_t drawKind, const DrawInfo& info);

}  // namespace pfx
