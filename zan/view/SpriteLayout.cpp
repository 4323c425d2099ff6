#include "zan/view/SpriteLayout.h"

#include <algorithm>
#include <cmath>

#include "zan/core/resource/ImageResource.h"
#include "zan/core/script/FlexibleClass.h"
#include "zan/core/serial/Record.h"
#include "zan/view/layer/Layer.h"
#include "zan/view/player/RenderCommand.h"

namespace Zan {

Binder<SpriteLayout>& SpriteLayout::ClassBinder()
{
    static Binder<SpriteLayout> binder("SpriteLayout", ".?AVC2DLayout@@");
    return binder;
}

void SpriteLayout::DeclareProperties(TMemBinder<SpriteLayout>& properties)
{
    properties.AddProperty<float>("roll.x", &SpriteLayout::roll_x);
    properties.AddProperty<float>("roll.y", &SpriteLayout::roll_y);
    properties.AddProperty<float>("roll.z", &SpriteLayout::roll_z);
    properties.AddProperty<float>("cor_x", &SpriteLayout::cor_x);
    properties.AddProperty<float>("cor_y", &SpriteLayout::cor_y);
    properties.AddProperty<float>("cor_z", &SpriteLayout::cor_z);
    properties.AddProperty<float>("scale.x", &SpriteLayout::scale_x);
    properties.AddProperty<float>("scale.y", &SpriteLayout::scale_y);
    properties.AddProperty<float>("scale.z", &SpriteLayout::scale_z);
    properties.AddProperty<float>("cos_x", &SpriteLayout::cos_x);
    properties.AddProperty<float>("cos_y", &SpriteLayout::cos_y);
    properties.AddProperty<float>("cos_z", &SpriteLayout::cos_z);
    properties.AddProperty<float>("alpha", &SpriteLayout::alpha);
    properties.AddProperty<int>("blend", &SpriteLayout::blend);
    properties.AddProperty<int>("textureFilter", &SpriteLayout::textureFilter);
    properties.AddProperty<int>("colorR", &SpriteLayout::colorR);
    properties.AddProperty<int>("colorG", &SpriteLayout::colorG);
    properties.AddProperty<int>("colorB", &SpriteLayout::colorB);
}

SpriteLayout::~SpriteLayout()
{
    if (std::shared_ptr<Layer> owner = owner_.lock())
        owner->ForgetAliasesInto(this, sizeof *this);
}

bool SpriteLayout::Save(IFileIO* stream) { return stream != nullptr && WritePropertyRecord(stream, this); }

bool SpriteLayout::Load(IFileIO* stream, int version)
{
    if (stream == nullptr || version != 1 || !ReadPropertyRecord(stream, this))
        return false;
    centred_ = true;
    return true;
}

bool SpriteLayout::QueryType(const std::type_info& type, void** out)
{
    return QueryTypeOf<SpriteLayout, void>(this, type, out);
}

std::shared_ptr<LayerLayout> SpriteLayout::Clone()
{
    try {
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
    if (!owner->visible)
        return S_OK;
    if (image == nullptr)
        return E_FAIL;
    if (!texture_ || !texture_.SharesCellWith(image->texture)) {
        if (!image->texture) {
            texture_.Release();
            return E_FAIL;
        }
        AttachTexture();
        if (!texture_)
            return E_FAIL;
    }
    sprite.Setup(texture_, image->src_x, image->src_y, image->src_width, image->src_height, 0.0f, 0.0f);
    sprite.Scale(scale_x, scale_y, scale_z, cos_x, cos_y, cos_z);
    sprite.Rotate(roll_x, roll_y, roll_z, cor_x, cor_y, cor_z);
    float x = 0.0f, y = 0.0f, z = 0.0f;
    owner->GetWorldPosition(&x, &y, &z);
    sprite.Translate(x, y, z);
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
    if (image == nullptr || !texture_ || !texture_.SharesCellWith(image->texture))
        return E_FAIL;
    IGraphics* graphics = GraphicsInstance();
    if (graphics == nullptr)
        return E_FAIL;
    graphics->SetDepthState(false, false);
    const DWORD sourceBlend = graphics->GetRenderState(D3DRS_SRCBLEND);
    const DWORD destinationBlend = graphics->GetRenderState(D3DRS_DESTBLEND);
    const DWORD blendOperation = graphics->GetRenderState(D3DRS_BLENDOP);
    const DWORD alphaBlend = graphics->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    const DWORD magFilter = graphics->GetSamplerState(0, D3DSAMP_MAGFILTER);
    const DWORD minFilter = graphics->GetSamplerState(0, D3DSAMP_MINFILTER);
    const DWORD mipFilter = graphics->GetSamplerState(0, D3DSAMP_MIPFILTER);
    const DWORD filter = textureFilter == 1 ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    graphics->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    graphics->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    graphics->SetSamplerState(0, D3DSAMP_MIPFILTER, filter);
    graphics->SetAlphaState(true, false);
    graphics->SetBlendMode(blend);
    static const TextureHandle kNoTexture;
    graphics->SetTexture(texture_, 0);
    sprite.Render(x, y, 0.0f);
    graphics->SetTexture(kNoTexture, 0);
    graphics->SetRenderState(D3DRS_SRCBLEND, sourceBlend);
    graphics->SetRenderState(D3DRS_DESTBLEND, destinationBlend);
    graphics->SetRenderState(D3DRS_BLENDOP, blendOperation);
    graphics->SetRenderState(D3DRS_ALPHABLENDENABLE, alphaBlend);
    graphics->SetSamplerState(0, D3DSAMP_MAGFILTER, magFilter);
    graphics->SetSamplerState(0, D3DSAMP_MINFILTER, minFilter);
    graphics->SetSamplerState(0, D3DSAMP_MIPFILTER, mipFilter);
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
    std::shared_ptr<Layer> owner = owner_.lock();
    if (!owner || owner->scriptInstance.IsNull())
        return E_FAIL;
    HSQUIRRELVM v = owner->scriptInstance.GetVM();
    if (v == nullptr || !owner->scriptInstance.IsMachineAlive())
        return E_INVALIDARG;
    if (FAILED(RegisterScriptClass(v)))
        return E_FAIL;
    const SQInteger top = sq_gettop(v);
    // A plain instance: the layout lives with its key frame, and scripts reach it through the
    // layer; the instance is cut loose when the layer lets go of its script face.
    Sqrat::PushVar(v, this);
    instance_.Set(Sqrat::Object::FromStack(v, -1));
    owner->layoutObject = instance_.Get();
    sq_settop(v, top);
    if (!owner->scriptTable_.IsNull())
        Sqrat::Table(owner->scriptTable_).Bind("layout", owner->layoutObject);
    owner->roll_x = &roll_x;
    owner->roll_y = &roll_y;
    owner->roll_z = &roll_z;
    owner->cor_x = &cor_x;
    owner->cor_y = &cor_y;
    owner->cor_z = &cor_z;
    owner->scale_x = &scale_x;
    owner->scale_y = &scale_y;
    owner->scale_z = &scale_z;
    owner->cos_x = &cos_x;
    owner->cos_y = &cos_y;
    owner->cos_z = &cos_z;
    owner->alpha = &alpha;
    owner->blend = &blend;
    owner->colorR = &colorR;
    owner->colorG = &colorG;
    owner->colorB = &colorB;
    return S_OK;
}

}  // namespace Zan
