#pragma once

#include <cstdint>

namespace pfx {

// The device states the renderer last set inside one effect draw (rebuilt by every
// ApplyDefaultStates). Modes are the values of the emitter records.
struct RenderStateCache {
    static constexpr std::uint32_t kCulling = 1;
    static constexpr std::uint32_t kDepthTest = 2;
    static constexpr std::uint32_t kDepthWrite = 4;
    static constexpr std::uint32_t kAlphaTest = 8;

    std::uint32_t toggles = 0;
    std::int32_t zFuncMode = 0;
    std::int32_t blendMode = 0;
    std::int32_t alphaTestMode = 0;
    float alphaReference = 0.0f;
    std::int32_t addressMode[2] = {};
    std::int32_t filter[2] = {};
};

}  // namespace pfx
