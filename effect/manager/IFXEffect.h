#pragma once

#include <memory>

struct D3DXMATRIX;
struct D3DXVECTOR4;

namespace Orrery {

// One playing effect. Threads: Update, CreateInstance and the device hooks run on the manager's
// loader thread (or the game thread when the manager is synchronous); everything else on the
// game thread.
class IFXEffect {
public:
    virtual std::shared_ptr<IFXEffect> GetShared() = 0;
    // True when the effect got its playing instance.
    virtual bool CreateInstance() = 0;
    virtual void OnLostDevice() = 0;
    virtual void OnResetDevice() = 0;
    // Stores the target frame when the effect has its instance; ignored otherwise.
    virtual void SetFrame(float frame) = 0;
    // Draws what the last update wrote. Changes device state behind the graphics context's
    // back: the caller invalidates the context's state cache afterwards.
    virtual void Draw() = 0;
    // Target frame 0: the next update starts over.
    virtual void Rewind() = 0;
    virtual void Stop() = 0;
    virtual void SetWorldMatrix(const D3DXMATRIX* matrix) = 0;
    virtual void SetColor(float red, float green, float blue, float alpha) = 0;
    virtual void SetColorVector(const D3DXVECTOR4* color) = 0;
    virtual void SetOffset(float x, float y, float z) = 0;
    virtual void SetOffsetVector(const D3DXVECTOR4* offset) = 0;
    virtual bool IsFinished() = 0;
    // True when it wrote new vertices or found the instance over.
    virtual bool Update() = 0;
    virtual ~IFXEffect() = default;
};

}  // namespace Orrery
