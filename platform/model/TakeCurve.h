#pragma once

#include "host/d3d9/D3DXMath.h"

#include <cstdint>
#include <vector>

namespace GX4 {

// Key frames of one channel of one clip. Both arrays hold keyCount + 1 entries: frames end
// with 0xFFFFFFFF and values with a copy of the last key, so evaluation may read key i + 1 and
// the key search needs no bounds test. The first frame is always 0.
template <class Value>
struct TakeCurve {
    std::uint32_t keyCount = 0;
    std::vector<std::uint32_t> frames;
    std::vector<Value> values;
};

using TakeVectorCurve = TakeCurve<D3DXVECTOR3>;
using TakeRotationCurve = TakeCurve<D3DXQUATERNION>;

inline constexpr std::uint32_t kTakeEndFrame = 0xFFFFFFFFu;

}  // namespace GX4
