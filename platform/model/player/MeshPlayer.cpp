/*
 * Builds and drives a tree of player nodes that mirrors a mesh's node list. Build makes one player
 * node per mesh node, with a root at slot 0 that carries the player transform, and collects the
 * nodes that have geometry into a separate draw list. UpdateMatrices walks the nodes in order so
 * that each parent's world matrix is ready before its children use it. Sorting, material overrides
 * and rendering act only on the draw list, and each render first sets the diffuse colour on the
 * context's effect.
 */
#include "platform/model/player/MeshPlayer.h"

#include "core/files/PathHash.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsContext.h"
#include "platform/graphics/effect/D3D9Effect.h"
#include "platform/model/Mesh.h"
#include "platform/model/player/SkinMeshNode.h"

#include <algorithm>

namespace GX4 {

MeshPlayer::MeshPlayer() = default;

MeshPlayer::~MeshPlayer() = default;

void MeshPlayer::Rotate(float x, float y, float z)
{
    D3DXMATRIX rotation;
    D3DXMatrixRotationYawPitchRoll(&rotation, x, y, z);
    MultiplyTransform(&rotation);
}

void MeshPlayer::Build(const std::shared_ptr<_Mesh>& mesh, TakePlayer* takePlayer)
{
    // Both lists are cleared together because vertexNodes_ holds raw pointers into nodes_. An
    // empty or failed build therefore keeps nothing from a previous mesh.
    vertexNodes_.clear();
    nodes_.clear();
    mesh_ = mesh;
    if (!mesh || mesh->nodeCount == 0)
        return;
    IGraphicsContext* context = nullptr;
    if (mesh->graphics && *mesh->graphics->GetContext())
        context = mesh->graphics->GetContext()->get();

    // Slot 0 is a root with no source, and mesh node 0 gets no player node of its own. This keeps
    // the loop index i equal to the index in nodes_, so a parent's index can be used directly.
    nodes_.push_back(std::make_unique<MeshPlayerNode>());
    for (std::uint32_t i = 1; i < mesh->nodeCount; ++i) {
        const MeshNode& source = *mesh->nodes[i];
        const MeshVertex* geometry = source.geometry.get();
        std::unique_ptr<MeshPlayerNode> node;
        if (geometry != nullptr) {
            std::unique_ptr<MeshVertexNode> vertexNode;
            int layout = MeshVertexNode::kInputLayout;
            std::uint32_t pass = MeshVertexNode::kPass;
            // Skin data is used only when a take player is given to supply bones. Without one,
            // skinned geometry draws as plain geometry with the plain layout and pass.
            if (takePlayer != nullptr && geometry->skin) {
                vertexNode = std::make_unique<SkinMeshNode>();
                layout = SkinMeshNode::kInputLayout;
                pass = SkinMeshNode::kPass;
            } else {
                vertexNode = std::make_unique<MeshVertexNode>();
            }
            vertexNode->source = &source;
            // Without a context the node gets no effect, and its renders later return at once.
            if (context != nullptr) {
                auto* inputLayout = context->GetInputLayout(layout);
                vertexNode->Attach(*context->GetEffect(), inputLayout ? *inputLayout : nullptr, pass);
            }
            // A SkinMeshNode is created only on the take-player path, so takePlayer is non-null
            // here.
            if (auto* skinNode = dynamic_cast<SkinMeshNode*>(vertexNode.get()))
                skinNode->BindBones(*takePlayer);
            for (const MeshSubset& subset : geometry->subsets) {
                const std::uint32_t material = subset.MaterialIndex();
                // A subset naming no material of its node draws without texture.
                vertexNode->materials.push_back(
                    material < source.materials.size() ? const_cast<Material*>(&source.materials[material]) : nullptr);
            }
            vertexNodes_.push_back(vertexNode.get());
            node = std::move(vertexNode);
        } else {
            node = std::make_unique<MeshPlayerNode>();
            node->source = &source;
        }
        node->index = static_cast<std::int32_t>(i);
        // Parents precede their children in mesh order.
        const MeshNode* parent = source.parent;
        // A null parent and a parent whose index is 0 both attach to the root.
        node->parent = nodes_[parent != nullptr ? static_cast<std::size_t>(parent->index) : 0].get();
        nodes_.push_back(std::move(node));
    }
}

void MeshPlayer::UpdateMatrices()
{
    if (nodes_.empty())
        return;
    // The root takes the player transform. Each later node multiplies by its parent's matrix, so
    // index order is what keeps the result correct.
    nodes_[0]->matrix = transform_;
    for (std::size_t i = 1; i < nodes_.size(); ++i)
        nodes_[i]->UpdateMatrix();
}

MeshPlayerNode* MeshPlayer::FindNode(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // The search starts at 1 because the root has no source to compare.
    for (std::size_t i = 1; i < nodes_.size(); ++i) {
        if (nodes_[i]->source->name == name)
            return nodes_[i].get();
    }
    return nullptr;
}

void MeshPlayer::SortVertexNodeByName()
{
    std::sort(vertexNodes_.begin(), vertexNodes_.end(), [](const MeshVertexNode* a, const MeshVertexNode* b) {
        // Byte-wise, so that bytes of code page 932 compare as unsigned.
        return a->source->name < b->source->name;
    });
}

void MeshPlayer::SortVertexNodeByMatrix(const D3DXMATRIX* view)
{
    std::vector<std::pair<float, MeshVertexNode*>> depths;
    depths.reserve(vertexNodes_.size());
    for (MeshVertexNode* node : vertexNodes_) {
        D3DXMATRIX toView;
        D3DXMatrixMultiply(&toView, &node->matrix, view);
        D3DXVECTOR3 centre;
        D3DXVec3TransformCoord(&centre, &node->source->geometry->vectors[2], &toView);
        depths.emplace_back(centre.z, node);
    }
    // Greater view-space z comes first, so farther geometry draws before nearer geometry. Nodes at
    // equal depth keep no set order.
    std::sort(depths.begin(), depths.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < depths.size(); ++i)
        vertexNodes_[i] = depths[i].second;
}

void MeshPlayer::SetMaterialByName(const char* name, IMaterial* material)
{
    if (name == nullptr)
        return;
    // Names are compared by their path hashes, so two names with equal hashes match.
    const std::uint32_t key = HashFilePath(name);
    for (MeshVertexNode* node : vertexNodes_) {
        for (const std::string& materialName : node->source->geometry->materialNames) {
            if (HashFilePath(materialName) == key) {
                // One matching name replaces the material of every subset of that node, not only
                // the subsets that use that name.
                std::fill(node->materials.begin(), node->materials.end(), material);
                break;
            }
        }
    }
}

void MeshPlayer::SetDiffuseColor()
{
    // When the mesh, graphics, context or effect is missing, the effect's colour is left as it
    // was.
    if (!mesh_ || !mesh_->graphics || !*mesh_->graphics->GetContext())
        return;
    const auto& effect = *(*mesh_->graphics->GetContext())->GetEffect();
    if (!effect || effect->effect == nullptr)
        return;
    const D3DXVECTOR4 color = ColorVector();
    effect->effect->SetVector(effect->effect->GetParameterBySemantic(nullptr, "ColorDiffuse0"), &color);
}

void MeshPlayer::Render()
{
    SetDiffuseColor();
    for (MeshVertexNode* node : vertexNodes_)
        node->Render();
}

void MeshPlayer::RenderWithTransform(const D3DXMATRIX* parent)
{
    SetDiffuseColor();
    for (MeshVertexNode* node : vertexNodes_)
        node->RenderWithTransform(parent);
}

}  // namespace GX4
