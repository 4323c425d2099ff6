#include "platform/model/TakeNode.h"

namespace GX4 {

namespace {

// Smallest curve on file: a key count, one frame, the count again and one value.
constexpr std::uint64_t kMinimumCurveBytes = 4 + 4 + 4 + 12;

void ReadValue(ByteCursor& in, D3DXVECTOR3& value)
{
    value.x = in.F32();
    value.y = in.F32();
    value.z = in.F32();
}

void ReadValue(ByteCursor& in, D3DXQUATERNION& value)
{
    value.x = in.F32();
    value.y = in.F32();
    value.z = in.F32();
    value.w = in.F32();
}

template <class Value>
bool ReadCurve(ByteCursor& in, TakeCurve<Value>& curve)
{
    const std::uint32_t keyCount = in.U32();
    // A curve without keys has no last key to hold, and its two counts must agree, or
    // evaluation would read past one of the arrays.
    if (!in.Ok() || keyCount == 0 || !in.Has(keyCount, 4))
        return false;
    curve.keyCount = keyCount;
    curve.frames.resize(keyCount + 1);
    for (std::uint32_t i = 0; i < keyCount; ++i)
        curve.frames[i] = in.U32();
    curve.frames[0] = 0;
    curve.frames[keyCount] = kTakeEndFrame;
    if (in.U32() != keyCount || !in.Has(keyCount, sizeof(Value)))
        return false;
    curve.values.resize(keyCount + 1);
    for (std::uint32_t i = 0; i < keyCount; ++i)
        ReadValue(in, curve.values[i]);
    curve.values[keyCount] = curve.values[keyCount - 1];
    return in.Ok();
}

}  // namespace

bool TakeNode::Read(ByteCursor& in, std::uint32_t clipCount)
{
    if (!in.String(name))
        return false;
    animated = in.U8();
    if (!in.Ok())
        return false;
    if (animated == 0)
        return true;
    if (!in.Has(clipCount, 3 * kMinimumCurveBytes))
        return false;
    translationCurves.resize(clipCount);
    rotationCurves.resize(clipCount);
    scaleCurves.resize(clipCount);
    for (std::uint32_t clip = 0; clip < clipCount; ++clip) {
        if (!ReadCurve(in, translationCurves[clip]) || !ReadCurve(in, rotationCurves[clip]) ||
            !ReadCurve(in, scaleCurves[clip]))
            return false;
    }
    return true;
}

}  // namespace GX4
