#pragma once

#include "host/d3d9/D3DXMath.h"

namespace GX4 {

// Drawing of the platform's drawables: world = M, or M x parent.
class IRender {
public:
    virtual void Render() = 0;
    virtual void RenderWithTransform(const D3DXMATRIX* parent) = 0;
    // Draws with a parent that only translates; one body for every drawable.
    virtual void RenderAt(float x, float y, float z);

protected:
    ~IRender() = default;
};

}  // namespace GX4
