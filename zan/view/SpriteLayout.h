#pragma once

#include <memory>

#include "zan/core/serial/SerialClass.h"
#include "zan/core/gx/zan_gx_common4.h"
#include "zan/core/document/LayerLayout.h"
#include "zan/core/document/ScriptInstanceLink.h"
#include "zan/core/sprite/Sprite.h"

namespace Zan {

class ImageResource;

// Shows its layer's image (an image resource, a render target or a nested document's picture)
// as one quad: scaled and rotated about two centres, moved to the layer's world position,
// tinted, drawn with a blend mode and a point or linear filter. The texture handle shares the
// resource's cell and is attached again whenever the resource hands out another cell.
// Game thread only.
class SpriteLayout final : public SerialClass<SpriteLayout, LayerLayout> {
public:
    static constexpr const char* kClassKey = "SpriteLayout";
    static constexpr const char* kLegacyKey = ".?AVC2DLayout@@";
    static void DeclareProperties(TMemBinder<SpriteLayout>& properties);

    SpriteLayout() = default;
    SpriteLayout(const SpriteLayout&) = default;
    SpriteLayout& operator=(const SpriteLayout&) = default;
    // Points the owner's script variables away from this layout's values.
    ~SpriteLayout() override;

    bool Save(IFileIO* stream) override;
    // Version 1 only; the loaded centres stay.
    bool Load(IFileIO* stream, int version) override;

    std::shared_ptr<LayerLayout> Clone() override;
    HRESULT SetOwner(const std::shared_ptr<Layer>& owner) override;
    HRESULT Update() override;
    HRESULT Render(float x, float y) override;
    HRESULT BindToScript() override;
    // Takes its picture (and first centres) from the loaded resources.
    void OnResourcesLoaded() override { Update(); }
    static HRESULT RegisterScriptClass(HSQUIRRELVM v);

    // The owner's image source size (false and 0 without an image).
    bool ContentSize(float& width, float& height) const override;

    Sprite sprite;
    float roll_x = 0.0f, roll_y = 0.0f, roll_z = 0.0f;
    float cor_x = 0.0f, cor_y = 0.0f, cor_z = 0.0f;
    float scale_x = 1.0f, scale_y = 1.0f, scale_z = 1.0f;
    float cos_x = 0.0f, cos_y = 0.0f, cos_z = 0.0f;
    float alpha = 1.0f;
    int blend = 1;
    int textureFilter = 0;
    int colorR = 255, colorG = 255, colorB = 255;

private:
    ImageResource* OwnerImage(std::shared_ptr<Layer>& owner) const;
    HRESULT AttachTexture();

    std::weak_ptr<Layer> owner_;
    TextureHandle texture_;
    bool centred_ = false;
    OwnScriptInstance instance_;
};

}  // namespace Zan
