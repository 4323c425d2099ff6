#pragma once

#include <cstdint>

#include "effect/runtime/data/NodeDrawTable.h"

namespace pfx {

// Byte offsets of what the renderer reads in an emitter's resource record; -1: the kind has no
// such field.
struct EmitterRenderFields {
    std::int32_t blendMode;
    std::int32_t depthMode;
    std::int32_t culling;  // byte
    std::int32_t depthWrite;  // byte
    std::int32_t alphaTest;  // byte
    std::int32_t alphaMode;
    std::int32_t alphaReference;  // f32
    std::int32_t fogFactor;  // f32
    std::int32_t textureLayerMode;
    std::int32_t specularPower;  // f32
    std::int32_t specularColour;  // vec4
    std::int32_t textureLayer[2];  // 56-byte texture layer blocks
    std::int32_t soft;
    std::int32_t softValue;  // f32
};

// Within a texture layer block.
inline constexpr std::int32_t kLayerTextureId = 4;
inline constexpr std::int32_t kLayerAddressMode = 8;
inline constexpr std::int32_t kLayerFilter = 12;
inline constexpr std::int32_t kLayerUvMode = 16;

// The record's visible byte (every node).
inline constexpr std::int32_t kVisibleByte = 44;

// Model emitter fields of the model draw.
inline constexpr std::int32_t kModelDrawWord = 696;
inline constexpr std::int32_t kModelLitByte = 700;
inline constexpr std::int32_t kModelName = 728;
inline constexpr std::int32_t kModelAddressMode = 740;
inline constexpr std::int32_t kModelFilter = 744;

// The fields of Quad, Particle (and Model), SimpleParticle and Stripe; null for other kinds.
// SimpleParticle's one texture is a layer block at 508, its soft fields follow the block.
const EmitterRenderFields* RenderFieldsOf(std::int32_t drawKind);

}  // namespace pfx
