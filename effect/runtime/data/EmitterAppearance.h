#pragma once

// What the emitters that share the Quad's record layout read besides placement: the header
// fields every one of them holds at the same offsets (visibility, layout, sort, colour
// inheritance), and the appearance block (colour mode and blocks, blend mode, alpha, texture
// layers), which each kind keeps at its own offsets. An AppearanceOffsets value is the kind's
// view of its record; the Quad's primitive code reads every kind through it. Read once per
// pass from the relocated image; fields past the record's size read as 0.

#include <cstdint>
#include <cstring>

#include "effect/runtime/data/Curve.h"
#include "effect/runtime/data/PrimitiveInit.h"
#include "effect/runtime/fxsln/Image.h"

namespace pfx::res {

// A texture layer's frame table: frames of {duration, u, v, width, height}.
struct UvFrame {
    std::int32_t duration = 1;
    float u = 0.0f, v = 0.0f, width = 1.0f, height = 1.0f;
};

class UvFrameTable {
public:
    UvFrameTable() = default;
    UvFrameTable(const fxsln::Image& image, const fxsln::Image::Record& record, std::uint32_t field);

    std::int32_t loop = 0;
    std::int32_t count = 0;
    // Frame i, or the whole-texture default {1, 0, 0, 1, 1} outside [0, count).
    UvFrame GetOrDefault(std::int32_t i) const
    {
        if (i < 0 || i >= count) {
            return UvFrame{};
        }
        const std::uint8_t* p = frames_ + kFrameBytes * static_cast<std::uint32_t>(i);
        UvFrame frame;
        std::memcpy(&frame.duration, p, 4);
        std::memcpy(&frame.u, p + 4, 4);
        std::memcpy(&frame.v, p + 8, 4);
        std::memcpy(&frame.width, p + 12, 4);
        std::memcpy(&frame.height, p + 16, 4);
        return frame;
    }
    static constexpr std::uint32_t kFrameBytes = 20;

private:
    const std::uint8_t* frames_ = nullptr;
};

struct ColourBlock {
    math::Vector centre, spread;
    bool uniform = false;
    VectorCurve curve;
};

struct TextureLayer {
    std::int32_t addressMode = 0;
    std::int32_t textureFilter = 0;
    std::int32_t uvMode = 0;
    std::int32_t uvInterval = 0;
    std::int32_t uvPattern = 0;
    bool uvRandom = false;
    std::int32_t uvCellCount = 0;
    float uvScrollU = 0.0f, uvScrollV = 0.0f;
    UvFrameTable uvFrameTable;
};

// Where a kind keeps its appearance block. A 0 offset: the kind has no such field.
struct AppearanceOffsets {
    std::uint32_t colourMode;
    std::uint32_t singleColour;
    std::uint32_t colourBlocks;  // blocks of 44 bytes: centre, spread, uniform byte, curve
    std::int32_t colourCount;  // 4 corner colours, or one colour
    std::uint32_t blendMode;  // alpha mode, alpha, spread and curve follow
    std::uint32_t textureLayerMode;
    std::uint32_t textureLayers;  // two blocks of 56 bytes
};

inline constexpr AppearanceOffsets kQuadAppearance{604, 608, 612, 4, 788, 836, 860};
inline constexpr AppearanceOffsets kParticleAppearance{604, 0, 608, 1, 652, 700, 724};
inline constexpr AppearanceOffsets kSimpleParticleAppearance{412, 0, 416, 1, 460, 0, 0};

// A collision modifier among the record's first 64 children.
bool HasCollisionChild(const fxsln::Image& image, const fxsln::Image::Record& record);

// The fields at the same place in every record of the Quad's layout.
struct EmitterHeader {
    EmitterHeader(const fxsln::Image& image, const fxsln::Image::Record& record);

    prim::TransformFields transform;
    std::uint8_t visible = 0;
    std::uint32_t layoutFlags = 0;
    std::uint8_t sort = 0;
    std::int32_t scaleInheritance = 0;
    std::int32_t alphaRule = 0;
    float alphaFactor = 0.0f;
    float colorFactor = 0.0f;
    // A collision modifier among the first 64 children: world positions are recorded.
    bool hasCollisionChild = false;
};

struct Appearance {
    Appearance(const fxsln::Image& image, const fxsln::Image::Record& record, const AppearanceOffsets& at);

    // Layers by textureLayerMode {1, 2, 2, 2, 2, 2}; other values give none.
    static std::int32_t LayerCount(std::int32_t textureLayerMode);

    // The texture-coordinate animation's reads: layer 0, or layer 1 for any other value.
    bool GetUvRandom(std::int32_t layer) const { return textureLayer[layer == 0 ? 0 : 1].uvRandom; }
    std::int32_t GetUvInterval(std::int32_t layer) const { return textureLayer[layer == 0 ? 0 : 1].uvInterval; }
    const UvFrameTable& GetUvFrameTable(std::int32_t layer) const
    {
        return textureLayer[layer == 0 ? 0 : 1].uvFrameTable;
    }

    std::int32_t colourMode = 0;
    bool singleColour = false;
    std::int32_t colourCount = 0;
    ColourBlock colour[4];
    std::int32_t blendMode = 0;
    std::int32_t alphaMode = 0;
    float alpha = 0.0f, alphaSpread = 0.0f;
    FloatCurve alphaCurve;
    std::int32_t textureLayerMode = 0;
    std::int32_t layerCount = 0;
    TextureLayer textureLayer[2];
};

}  // namespace pfx::res
