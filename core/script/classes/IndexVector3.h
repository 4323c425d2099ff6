#pragma once

#include "host/d3d9/D3DXMath.h"

#include <cstdint>

namespace Orrery {

// A vector with an index beside it; the script class Vector3 is D3DXVECTOR3 itself, so engine
// functions take both directly.
struct IndexVector3 : D3DXVECTOR3 {
    std::int32_t index = 0;
};
static_assert(sizeof(IndexVector3) == 16);

}  // namespace Orrery
