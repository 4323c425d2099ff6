/*
 * Turns one sprite layer record of an animation file into a layer. ReadRecord reads the fields,
 * and Read checks the texture index and builds a plain sprite layer or a mask sprite layer drawn
 * through a work texture. It then applies colour, blend and LocalTransform. Each new layer is
 * added to the set before it is set up. While the take's source flag is set, the layer also gets a
 * source record with the texture's level-0 size, which mask binders later hand to the effect.
 */
#include "engine/animation/SpriteLayerBuilder.h"

#include <numbers>

#include "engine/animation/AnimationFileInput.h"
#include "engine/animation/AnimationLayer.h"
#include "engine/animation/AnimationResources.h"
#include "engine/animation/AnimationSetData.h"
#include "host/d3d9/D3DXMath.h"
#include "host/d3d9/IDirect3DTexture9.h"

namespace Orrery {

namespace {

constexpr std::uint8_t kTransformScaled = 0;
constexpr std::uint8_t kTransformFull = 2;
constexpr std::uint8_t kFirstMaskLayerType = 2;
constexpr std::uint8_t kLastMaskLayerType = 5;
// Blend mode 4 keeps the sprite's own effect.
constexpr std::int32_t kBlendOwnEffect = 4;
constexpr int kSmallWorkTextureSide = 256;

// Fields a record does not carry keep these defaults: white, blend 1, unscaled and unrotated.
struct LayerRecord {
    std::int32_t textureIndex = 0;
    std::int16_t x = 0, y = 0, width = 0, height = 0, offsetX = 0, offsetY = 0;
    std::uint8_t mode = 0;
    std::int32_t blend = 1;
    std::uint32_t color = 0xFFFFFFFF;
    std::int16_t scaleX = 100, scaleY = 100;
    std::int16_t rotationX = 0, rotationY = 0, rotationZ = 0;
    std::uint8_t type = 0;
};

LayerRecord ReadRecord(AnimationFileInput& input)
{
    LayerRecord r;
    r.textureIndex = input.I32();
    r.x = input.I16();
    r.y = input.I16();
    r.width = input.I16();
    r.height = input.I16();
    r.offsetX = input.I16();
    r.offsetY = input.I16();
    r.mode = input.U8();
    // Only full mode carries blend, colour, scale and rotation. Blend codes 0 to 4 become 1 to 5,
    // so blend 4 (own effect) comes from code 3.
    if (r.mode == kTransformFull) {
        const std::int16_t code = input.I16();
        // Codes outside 0..4 blend normally.
        r.blend = code >= 0 && code <= 4 ? code + 1 : 1;
        r.color = input.U32();
        r.scaleX = input.I16();
        r.scaleY = input.I16();
        r.rotationX = input.I16();
        r.rotationY = input.I16();
        r.rotationZ = input.I16();
    }
    r.type = input.U8();
    return r;
}

// D3DX multiplies in row-vector order, so the left factor applies first. Mode 0 doubles the sprite
// and then shifts it by minus the offset. Mode 2 shifts first, then scales and rotates about the
// offset point. Example: mode 2, offset (10, 0), scaleX 200: pixel (10, 0) lands on the origin and
// (11, 0) on (2, 0). Other modes only shift.
D3DXMATRIX LocalTransform(const LayerRecord& r)
{
    D3DXMATRIX translation;
    D3DXMatrixTranslation(&translation, -static_cast<float>(r.offsetX), -static_cast<float>(r.offsetY), 0.0f);
    if (r.mode == kTransformScaled) {
        D3DXMATRIX scaling, result;
        D3DXMatrixScaling(&scaling, 2.0f, 2.0f, 1.0f);
        return *D3DXMatrixMultiply(&result, &scaling, &translation);
    }
    if (r.mode == kTransformFull) {
        constexpr float kRadians = std::numbers::pi_v<float> / 180.0f;
        D3DXMATRIX scaling, rotation, scaled, result;
        D3DXMatrixScaling(&scaling, r.scaleX / 100.0f, r.scaleY / 100.0f, 1.0f);
        D3DXMatrixRotationYawPitchRoll(&rotation, r.rotationY * kRadians, r.rotationX * kRadians,
                                       r.rotationZ * kRadians);
        D3DXMatrixMultiply(&scaled, &translation, &scaling);
        return *D3DXMatrixMultiply(&result, &scaled, &rotation);
    }
    return translation;
}

// Both sizes stay 0 when the handle holds no texture or the level description cannot be read.
void LevelZeroSize(const GX4::TextureHandle& texture, std::int32_t& width, std::int32_t& height)
{
    width = height = 0;
    IDirect3DTexture9* d3dTexture = texture.resource ? texture.resource->Get() : nullptr;
    D3DSURFACE_DESC desc{};
    if (d3dTexture && d3dTexture->GetLevelDesc(0, &desc) == D3D_OK) {
        width = static_cast<std::int32_t>(desc.Width);
        height = static_cast<std::int32_t>(desc.Height);
    }
}

}  // namespace

IAnimationLayer* SpriteLayerBuilder::Read(AnimationFileInput& input, bool& sourceFlag)
{
    const LayerRecord r = ReadRecord(input);
    if (input.Failed())
        return nullptr;
    // The index is checked before textures is indexed; an index out of range fails the input
    // instead of reading past the table.
    if (r.textureIndex < 0 || static_cast<std::size_t>(r.textureIndex) >= textures.size()) {
        input.Fail();
        return nullptr;
    }
    const GX4::TextureHandle& texture = textures[static_cast<std::size_t>(r.textureIndex)];

    SpriteLayerData* layer;
    // Types 2 to 5 are mask layers for mask slots 0 to 3; any other type is a plain sprite layer.
    if (r.type >= kFirstMaskLayerType && r.type <= kLastMaskLayerType) {
        MaskSpriteLayerData* mask = MaskSpriteLayerData::Make();
        set.AddLayer(mask);
        mask->maskSprite.CreateI(texture, 0, 0, r.width, r.height, 0.0f, 0.0f);
        mask->maskSprite.SetEffect(resources.effect, 1);
        // The mask is drawn into a work texture: map its pixels to the work texture's clip space
        // with the half-pixel offset.
        const bool small = r.width <= kSmallWorkTextureSide && r.height <= kSmallWorkTextureSide;
        mask->sprite.CreateI(resources.workTextures[small ? 0 : 1], r.x, r.y, r.width, r.height, 0.0f, 0.0f);
        D3DXMATRIX scaling, translation, placement;
        // Work texture 0 is used when both sides fit in 256. Scale 1/128 spreads 256 pixels over
        // the 2 units of clip space with y flipped, and 1.00390625 is 1 plus 1/256, half a pixel
        // of that span. Larger masks use texture 1 with scale 1/256, a 512-pixel span, so half a
        // pixel is 1/512 = 0.001953125.
        if (small) {
            D3DXMatrixScaling(&scaling, 1.0f / 128.0f, -1.0f / 128.0f, 1.0f);
            D3DXMatrixTranslation(&translation, -1.00390625f, 1.00390625f, 0.5f);
        } else {
            D3DXMatrixScaling(&scaling, 1.0f / 256.0f, -1.0f / 256.0f, 1.0f);
            D3DXMatrixTranslation(&translation, -1.001953125f, 1.001953125f, 0.5f);
        }
        mask->maskSprite.SetTransform(D3DXMatrixMultiply(&placement, &scaling, &translation));
        const std::size_t slot = static_cast<std::size_t>(r.type - kFirstMaskLayerType);
        // A slot the file did not declare binds nothing.
        mask->maskBinder = slot < set.maskTable.size() ? set.BinderOfSlot(slot) : std::make_shared<MaskBinder>();
        if (r.blend != kBlendOwnEffect)
            mask->sprite.SetEffect(resources.effect, 0);
        // The flag belongs to the take: once a mask layer appears, that layer and every later
        // layer read in the take get source records.
        sourceFlag = true;
        layer = mask;
    } else {
        layer = SpriteLayerData::Make();
        set.AddLayer(layer);
        layer->sprite.CreateI(texture, r.x, r.y, r.width, r.height, 0.0f, 0.0f);
        if (r.blend != kBlendOwnEffect)
            layer->sprite.SetEffect(resources.effect, 0);
    }

    layer->sprite.SetColor(r.color);
    layer->blend = r.blend;
    layer->sprite.ResetTransform();
    const D3DXMATRIX local = LocalTransform(r);
    layer->sprite.SetTransform(&local);
    if (sourceFlag) {
        SpriteSourceData* source = SpriteSourceData::Make();
        source->x = r.x;
        source->y = r.y;
        LevelZeroSize(texture, source->width, source->height);
        source->pivotX = r.offsetX;
        source->pivotY = r.offsetY;
        source->texture = texture;
        layer->source = source;
    }
    return layer;
}

}  // namespace Orrery
