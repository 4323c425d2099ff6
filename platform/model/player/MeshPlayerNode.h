#pragma once

#include "host/d3d9/D3DXMath.h"

#include <cstdint>

namespace GX4 {

class MeshNode;

// A mesh player's node: the world matrix of one mesh node. The root has no source; its matrix
// is the player's transform.
class MeshPlayerNode {
public:
    virtual ~MeshPlayerNode() = default;
    // matrix = source local transform x parent matrix.
    virtual void UpdateMatrix();

    const MeshNode* source = nullptr;
    MeshPlayerNode* parent = nullptr;
    std::int32_t index = 0;
    D3DXMATRIX matrix;
};

}  // namespace GX4
