#pragma once

#include <cstdint>

#include "host/win32/Win32Types.h"

namespace Zan {

// What the layout library draws: a shape built from a list of transforms, then rendered at an
// offset. Game thread only.
class IRenderable {
public:
    virtual ~IRenderable() = default;
    virtual void Build(float x, float y, float z) = 0;
    virtual HRESULT Render(float x, float y, float z) = 0;
    virtual void ResetTransform() = 0;
    // About the centre (cx, cy, cz).
    virtual void Scale(float sx, float sy, float sz, float cx, float cy, float cz) = 0;
    // Angles in degrees, about the centre (cx, cy, cz).
    virtual void Rotate(float rx, float ry, float rz, float cx, float cy, float cz) = 0;
    virtual void Translate(float tx, float ty, float tz) = 0;
    virtual void SetColor(std::uint32_t argb) = 0;
};

}  // namespace Zan
