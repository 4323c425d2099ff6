#pragma once

namespace Orrery {

// A rectangle of float edges, as scripts hand it to the engine.
struct Rect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

}  // namespace Orrery
