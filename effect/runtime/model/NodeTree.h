#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "effect/runtime/math/Matrix.h"
#include "effect/runtime/model/ModelImage.h"

namespace pfx::model {

// The node hierarchy of a model image with the matrices every draw rewrites. The file keeps
// local and world matrices inside its node records; here they live in arrays beside the image
// (aligned, at stable addresses the renderer may point at for the length of a draw). A model is
// shared state of all draws of its handle: one draw at a time, on the drawing thread.
class NodeTree {
public:
    explicit NodeTree(const ModelImage& image);

    // Pre-order from the root; -1 when nothing matches.
    std::int32_t FindByName(std::string_view name) const;
    std::int32_t FindFirstOfKind(std::int32_t kind) const;
    // Sets the local matrix of the record's target node from its curves at t seconds.
    void Animate(const AnimationRecord& record, float t);
    // world(n) = local(n) x world(parent) over the subtree of node, parent given.
    void UpdateWorld(std::int32_t node, const math::Matrix& parent);

    std::int32_t NodeCount() const { return static_cast<std::int32_t>(locals_.size()); }
    math::Matrix& Local(std::int32_t node) { return locals_[static_cast<std::size_t>(node)]; }
    const math::Matrix& World(std::int32_t node) const { return worlds_[static_cast<std::size_t>(node)]; }
    std::string_view Name(std::int32_t node) const;

    // The skinning palette (skinned images only).
    std::int32_t PaletteNode() const { return paletteNode_; }
    std::int32_t BoneCount() const { return boneCount_; }
    std::int32_t BoneNode(std::int32_t bone) const { return boneNodes_[static_cast<std::size_t>(bone)]; }
    const math::Matrix& BindShape() const { return bindShape_; }
    const math::Matrix& InverseBind(std::int32_t bone) const { return inverseBind_[static_cast<std::size_t>(bone)]; }

private:
    void ReadMatrix(std::uint32_t at, math::Matrix& out) const;

    const ModelImage& image_;
    std::vector<std::int32_t> preorder_;
    std::vector<math::Matrix> locals_;
    std::vector<math::Matrix> worlds_;
    std::int32_t paletteNode_ = 0;
    std::int32_t boneCount_ = 0;
    std::vector<std::int32_t> boneNodes_;
    math::Matrix bindShape_;
    std::vector<math::Matrix> inverseBind_;
};

}  // namespace pfx::model
