#include "engine/animation/KeyFrameBox.h"

#include <cmath>

namespace Orrery {

KeyFrameBox MakeKeyFrameBox(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    // Inclusive pixel rectangle: the far edge lies one pixel past right and bottom.
    const float l = static_cast<float>(left);
    const float t = static_cast<float>(top);
    const float r = static_cast<float>(right) + 1.0f;
    const float b = static_cast<float>(bottom) + 1.0f;
    KeyFrameBox box;
    box.origin[0] = (l + r) / 2.0f;
    box.origin[1] = (t + b) / 2.0f;
    box.halfExtents[0] = (r - l) / 2.0f;
    box.halfExtents[1] = (b - t) / 2.0f;
    return box;
}

void RotateKeyFrameBox(KeyFrameBox& box, float radians)
{
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    auto turn = [c, s](float& x, float& y) {
        const float nx = c * x - s * y;
        const float ny = s * x + c * y;
        x = nx;
        y = ny;
    };
    // Rotation applied after the box's own transform: R * basis (per column) and R * origin.
    for (int column = 0; column < 3; ++column)
        turn(box.basis[0][column], box.basis[1][column]);
    turn(box.origin[0], box.origin[1]);
}

}  // namespace Orrery
