/*
 * Connects the engine's handle interface to the model. The emitter's Draw turns a node's
 * parameters into a DrawState. The state Draw then animates the node tree, rebuilds every world
 * matrix from the root and walks the command list. Wireframe drawing, program flags and mesh data
 * are passed on to the image's free functions.
 */
#include "effect/runtime/model/M3dgModelHandle.h"

#include <cstring>

#include "effect/runtime/Environment.h"
#include "effect/runtime/model/CommandList.h"
#include "effect/runtime/render/DrawParams.h"
#include "effect/runtime/render/RenderContext.h"

namespace pfx::model {

// image_ is declared before tree_, so it is built first. The NodeTree reads the image while it is
// constructed and keeps a reference to it, so the image must outlive the tree.
M3dgModelHandle::M3dgModelHandle(std::unique_ptr<ModelImage> image)
    : image_(std::move(image)), tree_(std::make_unique<NodeTree>(*image_))
{
}

M3dgModelHandle::~M3dgModelHandle() = default;

void M3dgModelHandle::Draw(const DrawParams& params, const DrawInfo& info, const DrawState& state)
{
    // The time is in seconds. For example, frame 30 at a frame rate of 60 gives t = 0.5.
    const float t = params.frame / Environment::Get().frameRate;
    for (const AnimationRecord& record : image_->Animations()) {
        tree_->Animate(record, t);
    }
    // Animations only rewrite local matrices, so the world matrices must be rebuilt after every
    // animation has run. The rebuild starts at node 0 with a default-constructed parent matrix.
    tree_->UpdateWorld(0, math::Matrix());
    RenderContext::Get().textureSlots[0] = nullptr;
    DrawCommandList(*image_, *tree_, params, info, state);
}

void M3dgModelHandle::Draw(const DrawParams& params, const DrawInfo& info, const pfx::DrawParams& node)
{
    // The instance record starts with its 4 x 4 matrix.
    math::Matrix world;
    if (node.instanceRecord) {
        // Exactly the matrix array's size is copied from the record. Without an instance record,
        // world keeps its default-constructed value.
        std::memcpy(world.m, node.instanceRecord, sizeof world.m);
    }
    DrawState state;
    state.colorScale = node.colourScale;
    state.offsetPosition = node.positionOffset;
    // The state points at this local world and at node.textureOffset. Both pointers are only valid
    // during the nested Draw call below.
    state.worldMatrix = &world;
    state.texture0Scroll = &node.textureOffset;
    state.fogFactor = node.fogFactor;
    state.materialSwitch = node.lit;
    Draw(params, info, state);
}

void M3dgModelHandle::DrawWireframe(const math::Matrix& world, const DrawInfo& info)
{
    DrawCommandListWireframe(*image_, world, info);
}

void M3dgModelHandle::SetProgramFlags() { model::SetProgramFlags(*image_); }

bool M3dgModelHandle::GetMeshData(MeshSurface& surface) const { return model::GetMeshData(*image_, surface); }

}  // namespace pfx::model
