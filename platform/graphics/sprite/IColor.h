#pragma once

#include <cstdint>

#include "host/d3d9/D3DXMath.h"

namespace GX4 {

// An object's colour C. Packed colours are 0xAARRGGBB, each byte scaled by the float nearest
// 1/255.
class IColor {
public:
    virtual void SetColor(const D3DXCOLOR* color) = 0;
    virtual void SetColor(std::uint32_t argb) = 0;
    // Callers may read and write through it.
    virtual D3DXCOLOR* GetColor() = 0;
    virtual void MultiplyColor(const D3DXCOLOR* color) = 0;
    virtual void MultiplyColor(std::uint32_t argb) = 0;

protected:
    ~IColor() = default;
};

}  // namespace GX4
