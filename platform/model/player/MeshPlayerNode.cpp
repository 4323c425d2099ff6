/*
 * World matrix = local transform x parent matrix. The sourceless root keeps the matrix its player
 * set.
 */
#include "platform/model/player/MeshPlayerNode.h"

#include "platform/model/MeshNode.h"

namespace GX4 {

void MeshPlayerNode::UpdateMatrix()
{
    if (source != nullptr && parent != nullptr)
        D3DXMatrixMultiply(&matrix, &source->localTransform, &parent->matrix);
}

}  // namespace GX4
