/*
 * Builds the appearance-side views of a record. The header fields come from fixed offsets, while
 * the colour, alpha and texture-layer fields come from the offsets an AppearanceOffsets names.
 * Each layer's UV frame table keeps only a pointer into the image's bytes. Appearance's
 * constructor reads the colour blocks first, then the alpha fields after the blend mode, then both
 * texture layers when the kind has them.
 */
#include "effect/runtime/data/EmitterAppearance.h"

#include <algorithm>

#include "effect/runtime/data/RecordFields.h"

namespace pfx::res {
namespace {

// These are the strides of one colour block (centre, spread, uniform byte, curve) and of one
// texture layer; the second layer starts kTextureLayerBytes after the first.
constexpr std::uint32_t kColourBlockBytes = 44;
constexpr std::uint32_t kTextureLayerBytes = 56;

// A layer's fields start 8 bytes into its block, and its frame table's loop, count and key offset
// sit at 44, 48 and 52.
TextureLayer ReadLayer(const fxsln::Image& image, const fxsln::Image::Record& record, std::uint32_t at)
{
    TextureLayer layer;
    layer.addressMode = image.Field(record, at + 8);
    layer.textureFilter = image.Field(record, at + 12);
    layer.uvMode = image.Field(record, at + 16);
    layer.uvInterval = image.Field(record, at + 20);
    layer.uvPattern = image.Field(record, at + 24);
    layer.uvRandom = image.ByteField(record, at + 28) != 0;
    layer.uvCellCount = image.Field(record, at + 32);
    layer.uvScrollU = image.FloatField(record, at + 36);
    layer.uvScrollV = image.FloatField(record, at + 40);
    layer.uvFrameTable = UvFrameTable(image, record, at + 44);
    return layer;
}

}  // namespace

UvFrameTable::UvFrameTable(const fxsln::Image& image, const fxsln::Image::Record& record, std::uint32_t field)
{
    // The count is read as signed, so zero or a negative count leaves the table empty, and
    // GetOrDefault then returns the whole-texture default for every index.
    loop = image.Field(record, field);
    const std::int32_t frames = image.Field(record, field + 4);
    if (frames <= 0) {
        return;
    }
    // The byte size is taken in 64 bits, so 3 frames request 60 bytes without overflow. A 0 result
    // also leaves the table empty.
    const std::uint32_t at = image.DataField(record, field + 8, std::uint64_t{UvFrameTable::kFrameBytes} * static_cast<std::uint32_t>(frames));
    if (at == 0) {
        return;
    }
    // count is set only after the pointer, so a non-zero count always has frame data behind it.
    frames_ = image.Bytes().data() + at;
    count = frames;
}

EmitterHeader::EmitterHeader(const fxsln::Image& image, const fxsln::Image::Record& r) : transform(image, r, 0)
{
    visible = image.ByteField(r, 44);
    layoutFlags = static_cast<std::uint32_t>(image.Field(r, 52));
    sort = image.ByteField(r, 80);
    scaleInheritance = image.Field(r, 100);
    alphaRule = image.Field(r, 104);
    alphaFactor = image.FloatField(r, 108);
    colorFactor = image.FloatField(r, 112);
    hasCollisionChild = HasCollisionChild(image, r);
}

bool HasCollisionChild(const fxsln::Image& image, const fxsln::Image::Record& r)
{
    for (const std::uint32_t index : image.NodeChildren(r)) {
        if (image.Records()[index].kind == fxsln::kCollision) {
            return true;
        }
    }
    return false;
}

std::int32_t Appearance::LayerCount(std::int32_t textureLayerMode)
{
    // Mode 0 keeps one layer and modes 1 to 5 keep two; anything else, e.g. -1 or 6, gives none.
    if (textureLayerMode == 0) {
        return 1;
    }
    return textureLayerMode >= 1 && textureLayerMode <= 5 ? 2 : 0;
}

Appearance::Appearance(const fxsln::Image& image, const fxsln::Image::Record& r, const AppearanceOffsets& at)
{
    colourMode = image.Field(r, at.colourMode);
    // An offset of 0 means the kind has no single-colour byte, so the flag stays false and offset
    // 0 is never read.
    singleColour = at.singleColour != 0 && image.ByteField(r, at.singleColour) != 0;
    // The clamp keeps the loop inside colour[4]. A kind declaring 4 colours reads four 44-byte
    // blocks, e.g. the Quad's at 612, 656, 700 and 744, which ends at its blend mode at 788.
    colourCount = std::clamp(at.colourCount, 0, 4);
    for (std::int32_t i = 0; i < colourCount; ++i) {
        const std::uint32_t block = at.colourBlocks + kColourBlockBytes * static_cast<std::uint32_t>(i);
        colour[i] = ColourBlock{VectorField(image, r, block), VectorField(image, r, block + 16),
                                image.ByteField(r, block + 32) != 0, VectorCurve(image, r, block + 36)};
    }
    // The alpha mode, alpha, spread and curve follow the blend mode at +4, +8, +12 and +16.
    blendMode = image.Field(r, at.blendMode);
    alphaMode = image.Field(r, at.blendMode + 4);
    alpha = image.FloatField(r, at.blendMode + 8);
    alphaSpread = image.FloatField(r, at.blendMode + 12);
    alphaCurve = FloatCurve(image, r, at.blendMode + 16);
    // Kinds without texture layers (offset 0) leave the mode and layerCount at 0. Both layers are
    // read even when LayerCount gives fewer.
    if (at.textureLayerMode != 0) {
        textureLayerMode = image.Field(r, at.textureLayerMode);
        layerCount = LayerCount(textureLayerMode);
        textureLayer[0] = ReadLayer(image, r, at.textureLayers);
        textureLayer[1] = ReadLayer(image, r, at.textureLayers + kTextureLayerBytes);
    }
}

}  // namespace pfx::res
