/*
 * Draws skinned geometry. BindBones maps each bone to a take player node's matrix once,
 * UpdateMatrix rebuilds the palette from the offsets and those matrices on every update, and Draw
 * passes the palette to the shared subset drawing.
 */
#include "platform/model/player/SkinMeshNode.h"

#include "platform/model/MeshNode.h"
#include "platform/model/TakePlayer.h"

namespace GX4 {

void SkinMeshNode::BindBones(TakePlayer& takePlayer)
{
    const MeshVertex* geometry = Geometry();
    const Skin* skin = geometry != nullptr ? geometry->skin.get() : nullptr;
    boneCount = skin != nullptr ? skin->boneCount : 0;
    boneOffsets = skin != nullptr ? skin->boneMatrices.data() : nullptr;
    D3DXMatrixIdentity(&unboundSource_);
    // Every bone starts at an identity matrix owned by this node, so no source pointer is ever
    // null.
    boneSources.assign(boneCount, &unboundSource_);
    palette.assign(boneCount, D3DXMATRIX{});
    for (std::uint32_t i = 0; i < boneCount; ++i) {
        if (const TakePlayerNode* node = takePlayer.FindNode(skin->boneNames[i].c_str()))
            boneSources[i] = &node->matrix;
    }
}

void SkinMeshNode::UpdateMatrix()
{
    MeshPlayerNode::UpdateMatrix();
    for (std::uint32_t i = 0; i < boneCount; ++i)
        D3DXMatrixMultiply(&palette[i], &boneOffsets[i], boneSources[i]);
}

void SkinMeshNode::Draw()
{
    DrawSubsets(true, palette.data(), boneCount);
}

}  // namespace GX4
