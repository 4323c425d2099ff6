#pragma once

namespace GX4 {

// A rectangle of float edges.
struct RECTF {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

}  // namespace GX4
