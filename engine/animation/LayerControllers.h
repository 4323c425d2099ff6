#pragma once

#include <memory>

#include "host/d3d9/D3DXMath.h"

namespace GX4 {
class IGraphicsContext;
}

namespace Orrery {

class SpriteLayerData;
class MaskSpriteLayerData;
class FXLayerData;
class IFXEffect;

// Draws one layer of a controller's current key frame. Pooled; made and released by the 2D
// controller (and, for one draw, by auras and afterimages). Game thread, inside the frame.
class IAnimationLayerController {
public:
    enum Type { kSprite = 0, kMaskSprite = 1, kEffect = 2 };

    virtual ~IAnimationLayerController() = default;
    virtual int GetType() = 0;
    virtual void Release() = 0;
    virtual void Draw(GX4::IGraphicsContext& context, const D3DXMATRIX* world) = 0;
};

class SpriteLayerController : public IAnimationLayerController {
public:
    static constexpr int kType = kSprite;
    static SpriteLayerController* Make(SpriteLayerData* layer);
    int GetType() override { return kType; }
    void Release() override;
    void Draw(GX4::IGraphicsContext& context, const D3DXMATRIX* world) override;

    SpriteLayerData* layer = nullptr;
};

class MaskSpriteLayerController : public IAnimationLayerController {
public:
    static constexpr int kType = kMaskSprite;
    static MaskSpriteLayerController* Make(MaskSpriteLayerData* layer);
    int GetType() override { return kType; }
    void Release() override;
    void Draw(GX4::IGraphicsContext& context, const D3DXMATRIX* world) override;

    // Renders the layer's masked picture into its work texture, keeping render target 0.
    static void RenderMask(GX4::IGraphicsContext& context, const MaskSpriteLayerController& controller);
    // The mask pass of a layer through a temporary controller living for this call.
    static void RenderMaskOf(GX4::IGraphicsContext& context, MaskSpriteLayerData* layer);

    MaskSpriteLayerData* layer = nullptr;
};

class FXLayerController : public IAnimationLayerController {
public:
    static FXLayerController* Make(FXLayerData* layer);
    int GetType() override { return kEffect; }
    void Release() override;
    // Draws the running effect (placed by the controller's PrepareDraw); the world is not used.
    void Draw(GX4::IGraphicsContext& context, const D3DXMATRIX* world) override;

    FXLayerData* layer = nullptr;
    std::shared_ptr<IFXEffect> effect;
};

}  // namespace Orrery
