/*
 * Draws the owning layer's image resource as one sprite. Update rebuilds the sprite's geometry and
 * colour from the layout's public values, its texture and the layer's world position. Render then
 * draws the built sprite with the layout's filter, blend mode and alpha state. AttachTexture takes
 * the texture from the owner's image, first from SetOwner and again whenever Update finds the
 * image holding another cell. BindToScript registers the script class with clamped colour
 * properties and points the owner's aliases at this layout.
 */
#include "zan/view/SpriteLayout.h"

#include <algorithm>
#include <cmath>

#include "zan/core/resource/ImageResource.h"
#include "zan/core/script/FlexibleClass.h"
#include "zan/core/serial/Record.h"
#include "zan/view/LayoutDrawStates.h"
#include "zan/core/document/LayoutValues.h"
#include "zan/core/document/Layer.h"
#include "zan/core/document/RenderCommand.h"

namespace Zan {

void SpriteLayout::DeclareProperties(TMemBinder<SpriteLayout>& properties)
{
    DeclarePlacementProperties(properties);
}

SpriteLayout::~SpriteLayout()
{
    // The layer may hold aliases into this object's memory, so they are dropped for the object's
    // whole byte range before the layout goes.
    if (std::shared_ptr<Layer> owner = owner_.lock())
        owner->ForgetAliasesInto(this, sizeof *this);
}

bool SpriteLayout::Save(IFileIO* stream) { return stream != nullptr && WritePropertyRecord(stream, this); }

bool SpriteLayout::Load(IFileIO* stream, int version)
{
    if (stream == nullptr || version != 1 || !ReadPropertyRecord(stream, this))
        return false;
    // Marking the centres as set stops AttachTexture from overwriting the loaded centres with the
    // image's middle.
    centred_ = true;
    return true;
}

std::shared_ptr<LayerLayout> SpriteLayout::Clone()
{
    try {
        // A full member copy, including the sprite, the centring flag and the texture handle.
        // Running out of memory gives null instead of throwing.
        return std::make_shared<SpriteLayout>(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

ImageResource* SpriteLayout::OwnerImage(std::shared_ptr<Layer>& owner) const
{
    owner = owner_.lock();
    // Nested documents' pictures are image resources as well.
    return owner ? dynamic_cast<ImageResource*>(owner->resource.get()) : nullptr;
}

HRESULT SpriteLayout::AttachTexture()
{
    std::shared_ptr<Layer> owner;
    ImageResource* image = OwnerImage(owner);
    if (image == nullptr || !image->texture)
        return E_FAIL;
    if (!centred_) {
        // For example, a 64 by 32 image puts both the scale centre and the rotation centre at (32,
        // 16).
        cor_x = cos_x = image->src_width * 0.5f;
        cor_y = cos_y = image->src_height * 0.5f;
        centred_ = true;
    }
    texture_ = image->texture;
    return S_OK;
}

HRESULT SpriteLayout::SetOwner(const std::shared_ptr<Layer>& owner)
{
    if (!owner)
        return E_FAIL;
    owner_ = owner;
    // A failed attach is ignored here because Update tries again.
    if (!texture_)
        AttachTexture();
    return S_OK;
}

HRESULT SpriteLayout::Update()
{
    std::shared_ptr<Layer> owner;
    ImageResource* image = OwnerImage(owner);
    if (!owner)
        return E_FAIL;
    // A hidden layer succeeds without touching the sprite, so the sprite keeps its last built
    // state.
    if (!owner->visible)
        return S_OK;
    if (image == nullptr)
        return E_FAIL;
    // SharesCellWith finds out whether the resource now hands out another cell, which forces a
    // fresh attach.
    if (!texture_ || !texture_.SharesCellWith(image->texture)) {
        if (!image->texture) {
            texture_.Release();
            return E_FAIL;
        }
        AttachTexture();
        if (!texture_)
            return E_FAIL;
    }
    // The order matters: source rectangle, then scale about the cos centre, then rotation about
    // the cor centre, then the move to the world position, and Build last.
    sprite.Setup(texture_, image->src_x, image->src_y, image->src_width, image->src_height, 0.0f, 0.0f);
    sprite.Scale(scale_x, scale_y, scale_z, cos_x, cos_y, cos_z);
    sprite.Rotate(roll_x, roll_y, roll_z, cor_x, cor_y, cor_z);
    float x = 0.0f, y = 0.0f, z = 0.0f;
    owner->GetWorldPosition(&x, &y, &z);
    sprite.Translate(x, y, z);
    // Only the alpha byte of the opacity colour is kept. Each channel is masked to 8 bits and
    // packed as ARGB, so colour 255, 128, 0 gives 0x00FF8000 under that alpha byte.
    const D3DCOLOR opacity = OpacityColor(alpha) & 0xFF000000u;
    sprite.SetColor(opacity | (static_cast<D3DCOLOR>(colorR & 0xFF) << 16) | (static_cast<D3DCOLOR>(colorG & 0xFF) << 8) |
                    static_cast<D3DCOLOR>(colorB & 0xFF));
    sprite.Build(0.0f, 0.0f, 0.0f);
    return S_OK;
}

HRESULT SpriteLayout::Render(float x, float y)
{
    std::shared_ptr<Layer> owner;
    ImageResource* image = OwnerImage(owner);
    if (!owner)
        return E_FAIL;
    if (!owner->visible)
        return S_OK;
    // Render draws only what Update built for the current cell: a missing texture or one from
    // another cell fails instead of drawing old data.
    if (image == nullptr || !texture_ || !texture_.SharesCellWith(image->texture))
        return E_FAIL;
    IGraphics* graphics = GraphicsInstance();
    if (graphics == nullptr)
        return E_FAIL;
    const LayoutDrawStates states(*graphics, textureFilter, false);
    graphics->SetAlphaState(true, false);
    graphics->SetBlendMode(blend);
    static const TextureHandle kNoTexture;
    graphics->SetTexture(texture_, 0);
    sprite.Render(x, y, 0.0f);
    // The stage is reset to the empty handle after drawing, so later draws do not pick up this
    // sprite's texture.
    graphics->SetTexture(kNoTexture, 0);
    return S_OK;
}

bool SpriteLayout::ContentSize(float& width, float& height) const
{
    std::shared_ptr<Layer> owner;
    ImageResource* image = OwnerImage(owner);
    width = height = 0.0f;
    if (image == nullptr)
        return false;
    width = image->src_width;
    height = image->src_height;
    return true;
}

HRESULT SpriteLayout::RegisterScriptClass(HSQUIRRELVM v)
{
    if (v == nullptr)
        return E_INVALIDARG;
    try {
        // Each colour channel gets a getter and a setter that clamps to 0..255, so a script
        // writing 300 stores 255 and writing -4 stores 0.
        auto clamped = [](int SpriteLayout::*member) {
            return std::make_pair([member](SpriteLayout& self) { return self.*member; },
                                  [member](SpriteLayout& self, int value) { self.*member = std::clamp(value, 0, 255); });
        };
        auto [getR, setR] = clamped(&SpriteLayout::colorR);
        auto [getG, setG] = clamped(&SpriteLayout::colorG);
        auto [getB, setB] = clamped(&SpriteLayout::colorB);
        SqratEx::FlexibleClass<SpriteLayout> layout(v, "Zan::SpriteLayout");
        layout.Var("roll_x", &SpriteLayout::roll_x)
            .Var("roll_y", &SpriteLayout::roll_y)
            .Var("roll_z", &SpriteLayout::roll_z)
            .Var("cor_x", &SpriteLayout::cor_x)
            .Var("cor_y", &SpriteLayout::cor_y)
            .Var("cor_z", &SpriteLayout::cor_z)
            .Var("scale_x", &SpriteLayout::scale_x)
            .Var("scale_y", &SpriteLayout::scale_y)
            .Var("scale_z", &SpriteLayout::scale_z)
            .Var("cos_x", &SpriteLayout::cos_x)
            .Var("cos_y", &SpriteLayout::cos_y)
            .Var("cos_z", &SpriteLayout::cos_z)
            .Var("alpha", &SpriteLayout::alpha)
            .Var("blend", &SpriteLayout::blend)
            .Var("textureFilter", &SpriteLayout::textureFilter)
            .Prop("colorR", getR, setR)
            .Prop("colorG", getG, setG)
            .Prop("colorB", getB, setB);
    } catch (const Sqrat::Exception&) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT SpriteLayout::BindToScript()
{
    std::shared_ptr<Layer> owner;
    if (const HRESULT result = ScriptOwnerOf(owner_, owner); FAILED(result))
        return result;
    HSQUIRRELVM v = owner->scriptInstance.GetVM();
    if (FAILED(RegisterScriptClass(v)))
        return E_FAIL;
    ShowThroughOwner(*owner, instance_, this);
    // Runs after the instance is shown, so the owner's aliases point at this layout's fields; the
    // destructor drops them again.
    PointAliasesAt(*owner, *this);
    return S_OK;
}

}  // namespace Zan
