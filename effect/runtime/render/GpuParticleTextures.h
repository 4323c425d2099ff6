#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace pfx {

inline constexpr int kNoiseVolumeSide = 32;
inline constexpr int kParticleDotSide = 32;
inline constexpr int kRampTexels = 256;

// The noise volume's L8 texels, z, y, x with x fastest: trunc(255 x f), f = float(w x 2^-32 x
// 1.000001), w the next word of an xorshift128 generator seeded with seed.
std::vector<std::uint8_t> NoiseVolumeTexels(std::uint32_t seed);

// The default particle texture (A8R8G8B8): white inside distance 8 of (16, 16), transparent
// black beyond 16, the blend (16 - d) / 8 between, channels rounded to the nearest integer.
std::vector<std::uint32_t> ParticleDotTexels();

// The index vertices of an N x N pool: vertex i x N + j = (0.5/N + j/N, 0.5/N + i/N).
std::vector<float> IndexVertices(std::int32_t n);

// The alpha ramp (A8): mode 0 every texel trunc(constant x 255); mode 1 texel i =
// trunc(curve(i / 256) x 255). Values outside [0, 1] are clamped before the conversion.
std::vector<std::uint8_t> AlphaRamp(std::int32_t mode, float constantAlpha, const std::function<float(float)>& curve);

// A texture rectangle of the pattern ramp.
struct RampRect {
    float u = 0.0f, v = 0.0f, width = 1.0f, height = 1.0f;
};
// A frame of a UV frame table, held for its duration in texels.
struct RampFrame {
    RampRect rect;
    std::int32_t duration = 1;
};
// The cells of a pattern: count (a power of two), cell size and each cell's origin.
struct RampPattern {
    std::int32_t count = 1;
    float cellWidth = 1.0f, cellHeight = 1.0f;
    std::vector<std::pair<float, float>> origins;
};

// The pattern ramp (A8R8G8B8, R = u, G = v, B = width, A = height, x 255 truncated), as
// 0xAARRGGBB words. Mode 0: the whole texture everywhere; mode 1: pattern cells advancing every
// framesPerCell texels, cell = counter AND (count - 1); mode 3: the frame table, wrapping when
// it loops and holding the last frame otherwise; mode 2 (and any other): left as created
// (zero), reported by returning false.
bool PatternRamp(std::int32_t mode, const RampPattern& pattern, std::int32_t framesPerCell,
                 const std::vector<RampFrame>& frames, bool loops, std::vector<std::uint32_t>& ramp);

}  // namespace pfx
