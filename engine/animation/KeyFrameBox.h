#pragma once

#include <cstdint>

namespace Orrery {

// One collision box in a take's 2D space (pixels, y down): a rigid transform (basis rows and
// origin) and half extents. Rows hold (x, y, z, w = 0); the layout is the one collision objects
// take their transforms from.
struct alignas(16) KeyFrameBox {
    float basis[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    float origin[4] = {0, 0, 0, 0};
    float halfExtents[4] = {0, 0, 1, 0};
};

// The box of the inclusive rectangle (left, top, right, bottom), unrotated.
KeyFrameBox MakeKeyFrameBox(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);

// Turns the whole box transform by radians about the z axis through the take's origin; a
// positive angle turns +x towards +y.
void RotateKeyFrameBox(KeyFrameBox& box, float radians);

}  // namespace Orrery
