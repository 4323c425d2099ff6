#pragma once

#include "platform/model/player/MeshVertexNode.h"

#include <cstdint>
#include <vector>

namespace GX4 {

class TakePlayer;

// Geometry with a skin, drawn with a bone palette taken from a take player's posed nodes.
class SkinMeshNode : public MeshVertexNode {
public:
    static constexpr std::uint32_t kInputLayout = 3;
    static constexpr std::uint32_t kPass = 3;

    // The world matrix, then palette[i] = offset[i] x source[i] for every bone.
    void UpdateMatrix() override;
    void Draw() override;
    // Points each bone at the take player's node of the same name. A bone the take has no
    // node for keeps an identity source, so its palette entry is its offset matrix.
    void BindBones(TakePlayer& takePlayer);

    std::uint32_t boneCount = 0;
    const D3DXMATRIX* boneOffsets = nullptr;
    std::vector<const D3DXMATRIX*> boneSources;
    std::vector<D3DXMATRIX> palette;

private:
    D3DXMATRIX unboundSource_;
};

}  // namespace GX4
