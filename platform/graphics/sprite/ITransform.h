#pragma once

#include "host/d3d9/D3DXMath.h"

namespace GX4 {

// An object's own transform M. Products apply the new matrix after the ones already in M
// (row vectors: M = M x other).
class ITransform {
public:
    virtual void ResetTransform() = 0;
    virtual void SetTransform(const D3DXMATRIX* matrix) = 0;
    virtual void Scale(float x, float y, float z) = 0;
    // y is the yaw, x the pitch and z the roll.
    virtual void Rotate(float x, float y, float z) = 0;
    virtual void Translate(float x, float y, float z) = 0;
    virtual void MultiplyTransform(const D3DXMATRIX* matrix) = 0;

protected:
    ~ITransform() = default;
};

}  // namespace GX4
