#pragma once

#include "host/d3d9/D3DXMath.h"
#include "platform/graphics/sprite/IRender.h"
#include "platform/graphics/sprite/TransformAndColor.h"
#include "platform/model/player/MeshPlayerNode.h"
#include "platform/model/player/MeshVertexNode.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace GX4 {

class _Mesh;
class IMaterial;
class TakePlayer;

// Draws a loaded mesh: a player node per mesh node with its world matrix, and the geometry
// nodes drawn subset by subset with their materials' textures. Skinned geometry takes its
// bones from a take player. Game thread only.
class MeshPlayer : public TransformAndColor, public IRender {
public:
    MeshPlayer();
    ~MeshPlayer();
    MeshPlayer(const MeshPlayer&) = delete;
    MeshPlayer& operator=(const MeshPlayer&) = delete;

    // Unlike the sprite's: x is the yaw, y the pitch and z the roll.
    void Rotate(float x, float y, float z) override;

    // Replaces the nodes with ones for mesh. The take player, when given, poses the skinned
    // geometry and must outlive this player's use of it without rebuilding its nodes.
    void Build(const std::shared_ptr<_Mesh>& mesh, TakePlayer* takePlayer);
    // Root = M, then every node in mesh order; after the take player's own update.
    void UpdateMatrices();
    // The first node after the root whose mesh node has exactly this name.
    MeshPlayerNode* FindNode(const char* name);
    // Geometry in ascending byte order of the node names.
    void SortVertexNodeByName();
    // Geometry back to front: by the depth of its centre under node matrix x view, greatest first.
    void SortVertexNodeByMatrix(const D3DXMATRIX* view);
    // Every subset of each geometry node that names the material file draws with material; the
    // caller keeps material alive while it is in use.
    void SetMaterialByName(const char* name, IMaterial* material);

    // "ColorDiffuse0" = C on the context's effect, then every geometry node in list order.
    void Render() override;
    void RenderWithTransform(const D3DXMATRIX* parent) override;

    const std::shared_ptr<_Mesh>& Mesh() const { return mesh_; }
    std::uint32_t NodeCount() const { return static_cast<std::uint32_t>(nodes_.size()); }
    MeshPlayerNode* Node(std::uint32_t index) { return index < nodes_.size() ? nodes_[index].get() : nullptr; }
    const std::vector<MeshVertexNode*>& VertexNodes() const { return vertexNodes_; }

private:
    void SetDiffuseColor();

    std::shared_ptr<_Mesh> mesh_;
    std::vector<std::unique_ptr<MeshPlayerNode>> nodes_;
    std::vector<MeshVertexNode*> vertexNodes_;  // in draw order
};

}  // namespace GX4
