#pragma once

struct D3DXMATRIX;

namespace Orrery {

// One playing effect.
class IFXEffect {
public:
    virtual ~IFXEffect() = default;

    // Stores the target frame when the effect has its instance; ignored otherwise.
    virtual void SetFrame(float frame) = 0;
    // Draws what the last update wrote. Changes device state behind the graphics context's
    // back: the caller invalidates the context's state cache afterwards.
    virtual void Draw() = 0;
    virtual void SetWorldMatrix(const D3DXMATRIX* matrix) = 0;
    virtual void SetColor(float red, float green, float blue, float alpha) = 0;
    virtual bool IsFinished() = 0;
};

}  // namespace Orrery
