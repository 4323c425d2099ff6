#pragma once

#include <memory>

#include "effect/runtime/HandleBase.h"
#include "effect/runtime/model/DrawState.h"
#include "effect/runtime/model/ModelImage.h"
#include "effect/runtime/model/NodeTree.h"

namespace pfx::model {

// The runtime's model handle: a validated image and its node tree. Draws rewrite the tree's
// matrices, so draws of one handle never overlap: drawing thread only.
class M3dgModelHandle : public HandleBase {
public:
    explicit M3dgModelHandle(std::unique_ptr<ModelImage> image);
    ~M3dgModelHandle() override;

    // The Model emitter's call: the state comes from the node's draw parameters (colour scale,
    // position offset, the instance record's matrix, its texture offset and the lit flag).
    void Draw(const DrawParams& params, const DrawInfo& info, const pfx::DrawParams& node) override;
    void DrawWireframe(const math::Matrix& world, const DrawInfo& info) override;
    void SetProgramFlags() override;
    bool GetMeshData(MeshSurface& surface) const override;

    // Animates at frame / frame rate, updates the world matrices, clears texture stage 0 and
    // draws the command list.
    void Draw(const DrawParams& params, const DrawInfo& info, const DrawState& state);

    ModelImage& Image() { return *image_; }
    const ModelImage& Image() const { return *image_; }
    NodeTree& Tree() { return *tree_; }

private:
    std::unique_ptr<ModelImage> image_;
    std::unique_ptr<NodeTree> tree_;
};

}  // namespace pfx::model
