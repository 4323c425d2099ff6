#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "host/d3d9/D3DXMath.h"
#include "platform/graphics/TextureHandle.h"
#include "platform/graphics/sprite/Sprite.h"

namespace Orrery {

class IFXBinary;

// One per mask slot of a set: a no-op, or the work that binds a mask take (see MaskBinder.h).
using MaskBinder = std::function<void()>;

// One layer of a key frame. The set that made a layer owns it and releases it; key frames only
// point to layers.
class IAnimationLayer {
public:
    enum Type { kSprite = 0, kMaskSprite = 1, kEffect = 2 };

    virtual ~IAnimationLayer() = default;
    virtual int GetType() = 0;
    // Destroys the layer and returns its memory to its class's pool.
    virtual void Release() = 0;
};

// Where a sprite layer's picture comes from, for the mask pass and for scripts.
class SpriteSourceData {
public:
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    float pivotX = 0.0f;
    float pivotY = 0.0f;
    GX4::TextureHandle texture;

    static SpriteSourceData* Make();
    void Release();
};

class SpriteLayerData : public IAnimationLayer {
public:
    SpriteLayerData() = default;
    ~SpriteLayerData() override;
    SpriteLayerData(const SpriteLayerData&) = delete;
    SpriteLayerData& operator=(const SpriteLayerData&) = delete;

    static SpriteLayerData* Make();
    int GetType() override { return kSprite; }
    void Release() override;

    GX4::Sprite sprite;
    std::int32_t blend = 1;
    SpriteSourceData* source = nullptr;  // owned
};

// A sprite layer drawn through a mask: the mask sprite is drawn into a work texture first.
class MaskSpriteLayerData : public SpriteLayerData {
public:
    static MaskSpriteLayerData* Make();
    int GetType() override { return kMaskSprite; }
    void Release() override;

    GX4::Sprite maskSprite;
    // The set's binder of the layer's mask slot, shared so that it outlives later loads.
    std::shared_ptr<MaskBinder> maskBinder;
};

// An effect layer: belongs to its take; every key frame listing it points to the same object.
class FXLayerData : public IAnimationLayer {
public:
    static FXLayerData* Make();
    int GetType() override { return kEffect; }
    void Release() override;

    std::shared_ptr<IFXBinary> binary;
    D3DXMATRIX transform{};
    std::uint8_t index = 0;
};

// Destroys every layer and source record still in the pools; run before the graphics object
// goes, so no texture outlives the device.
void DestroyAnimationPools();

}  // namespace Orrery
