/*
 * Reads a Quad emitter's settings into res::Quad from fixed byte offsets of an image record,
 * including both texture layers and their frame tables. The constructor reads the fields in offset
 * order and derives the layer count from the texture layer mode. It then scans the record's
 * leading children for a collision record. A frame table keeps a pointer into the image's bytes,
 * so those bytes must stay in place while the table is used.
 */
#include "effect/runtime/instance/QuadRecord.h"

#include <algorithm>
#include <cstring>

#include "effect/runtime/instance/RecordFields.h"

namespace pfx::res {
namespace {

// A layer spans 56 bytes from at (the two sit at 860 and 916), with its fields starting 8 bytes in
// and its frame table at at+44.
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

// loop is always read, but a non-positive frame count or a zero offset from DataField returns
// before count and the frame pointer are set.
UvFrameTable::UvFrameTable(const fxsln::Image& image, const fxsln::Image::Record& record, std::uint32_t field)
{
    loop = image.Field(record, field);
    const std::int32_t frames = image.Field(record, field + 4);
    if (frames <= 0) {
        return;
    }
    // The byte size is a 64-bit product, so a large count cannot wrap before DataField sees it; 3
    // frames ask for 3 * kFrameBytes.
    const std::uint32_t at = image.DataField(record, field + 8, std::uint64_t{UvFrameTable::kFrameBytes} * static_cast<std::uint32_t>(frames));
    if (at == 0) {
        return;
    }
    frames_ = image.Bytes().data() + at;
    count = frames;
}

// Mode 0 gives one layer, modes 1 to 5 give two, and any other value gives none; for example, 3
// gives 2, while 6 or -1 gives 0.
std::int32_t Quad::LayerCount(std::int32_t textureLayerMode)
{
    if (textureLayerMode == 0) {
        return 1;
    }
    return textureLayerMode >= 1 && textureLayerMode <= 5 ? 2 : 0;
}

Quad::Quad(const fxsln::Image& image, const fxsln::Image::Record& r) : transform(image, r, 0)
{
    visible = image.ByteField(r, 44);
    layoutFlags = static_cast<std::uint32_t>(image.Field(r, 52));
    sort = image.ByteField(r, 80);
    scaleInheritance = image.Field(r, 100);
    alphaRule = image.Field(r, 104);
    alphaFactor = image.FloatField(r, 108);
    colorFactor = image.FloatField(r, 112);
    colourMode = image.Field(r, 604);
    singleColour = image.ByteField(r, 608) != 0;
    // Each corner block spans 44 bytes from 612: centre, spread, the uniform byte at +32 and the
    // curve at +36, so corner 2 starts at 700.
    for (std::uint32_t i = 0; i < 4; ++i) {
        const std::uint32_t at = 612 + 44 * i;
        cornerColour[i] = ColourBlock{VectorField(image, r, at), VectorField(image, r, at + 16),
                                      image.ByteField(r, at + 32) != 0, VectorCurve(image, r, at + 36)};
    }
    blendMode = image.Field(r, 788);
    alphaMode = image.Field(r, 792);
    alpha = image.FloatField(r, 796);
    alphaSpread = image.FloatField(r, 800);
    alphaCurve = FloatCurve(image, r, 804);
    textureLayerMode = image.Field(r, 836);
    // Both layers are always read; layerCount only tells the steps how many to use.
    layerCount = LayerCount(textureLayerMode);
    textureLayer[0] = ReadLayer(image, r, 860);
    textureLayer[1] = ReadLayer(image, r, 916);
    cornerMode = image.Field(r, 972);
    pivot = VectorField(image, r, 976);
    halfWidth = image.FloatField(r, 992);
    halfHeight = image.FloatField(r, 996);
    sizeCurve = VectorCurve(image, r, 1008);
    // Centres and spreads interleave at a 32-byte stride: corner i's centre is at 1016+32i and its
    // spread 16 bytes later, so corner 3's centre is at 1112.
    for (std::uint32_t i = 0; i < 4; ++i) {
        cornerCentre[i] = VectorField(image, r, 1016 + 32 * i);
        cornerSpread[i] = VectorField(image, r, 1016 + 32 * i + 16);
    }
    orientationMode = image.Field(r, 1144);
    orientationSubMode = image.Field(r, 1148);
    const auto children = image.Children(r);
    // Only as many children as the value at offset 16 are scanned, capped by the list's size, with
    // a negative value giving 0; the loop also stops at 64, and any one collision child sets the
    // flag.
    const std::size_t used = std::min<std::size_t>(children.size(), static_cast<std::size_t>(std::max(image.Field(r, 16), 0)));
    for (std::size_t i = 0; i < used && i < 64; ++i) {
        hasCollisionChild = hasCollisionChild || image.Records()[children[i]].kind == fxsln::kCollision;
    }
}

}  // namespace pfx::res
