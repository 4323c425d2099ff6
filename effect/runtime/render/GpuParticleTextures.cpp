/*
 * Builds the CPU-side texel and vertex arrays that GPU particles upload: a 32×32×32 byte noise
 * volume, a 32×32 round dot sprite, texel-centre coordinates for an N×N particle pool, and two
 * 256-texel ramps (alpha and texture rectangle). The functions share no state. ChannelTrunc is the
 * common float-to-byte rule behind both ramps, and RectTexel packs one rectangle into a 32-bit
 * texel. Each builder returns a new vector, except PatternRamp, which refills the vector the
 * caller passes in and reports whether the mode was handled.
 */
#include "effect/runtime/render/GpuParticleTextures.h"

#include <algorithm>
#include <cmath>

#include "effect/runtime/data/Random.h"
#include "effect/runtime/math/Convert.h"

namespace pfx {

namespace {

// The inner clamp keeps the product within 0..255 before truncation, and the outer clamp guards
// the integer result. Truncation rounds down, so 0.5 gives 127.5 and then 127, and 1.0 gives 255.
std::uint32_t ChannelTrunc(float value)
{
    return static_cast<std::uint32_t>(std::clamp(math::TruncToInt32(std::clamp(value, 0.0f, 1.0f) * 255.0f), 0, 255));
}

// Height goes to the top byte, then u, v and width. The default RampRect{0, 0, 1, 1} packs to
// 0xFF0000FF.
std::uint32_t RectTexel(const RampRect& rect)
{
    return (ChannelTrunc(rect.height) << 24) | (ChannelTrunc(rect.u) << 16) | (ChannelTrunc(rect.v) << 8) |
           ChannelTrunc(rect.width);
}

}  // namespace

// Texels are filled in the vector's order, stepping the generator once before each texel.
std::vector<std::uint8_t> NoiseVolumeTexels(std::uint32_t seed)
{
    Random random;
    random.Seed(seed);
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(kNoiseVolumeSide) * kNoiseVolumeSide * kNoiseVolumeSide);
    for (std::uint8_t& texel : texels) {
        random.Step();
        // The extra 1.000001 factor lets values near 2^32 give f at or just above 1, so 255 × f
        // can reach 255. The min caps anything above that at 255.
        const auto f = static_cast<float>(static_cast<double>(random.w) * (1.0 / 4294967296.0) * 1.000001);
        texel = static_cast<std::uint8_t>(std::min(255.0f, std::trunc(255.0f * f)));
    }
    return texels;
}

// The centre (16, 16) sits inside the 32×32 grid. For example, d = 12 gives t = 0.5 and channel
// lround(127.5) = 128, while a corner at d ≈ 22.6 gives 0. All four channels carry the same value.
std::vector<std::uint32_t> ParticleDotTexels()
{
    std::vector<std::uint32_t> texels(static_cast<std::size_t>(kParticleDotSide) * kParticleDotSide);
    for (int y = 0; y < kParticleDotSide; ++y) {
        for (int x = 0; x < kParticleDotSide; ++x) {
            const float dx = static_cast<float>(x) - 16.0f;
            const float dy = static_cast<float>(y) - 16.0f;
            const float d = std::sqrt(dx * dx + dy * dy);
            float t = 0.0f;
            if (d < 8.0f) {
                t = 1.0f;
            } else if (d <= 16.0f) {
                t = std::clamp((16.0f - d) / (16.0f - 8.0f), 0.0f, 1.0f);
            }
            const auto channel = static_cast<std::uint32_t>(std::lround(t * 255.0f));
            texels[static_cast<std::size_t>(y * kParticleDotSide + x)] =
                (channel << 24) | (channel << 16) | (channel << 8) | channel;
        }
    }
    return texels;
}

// Gives 2 × n × n floats: x from the column j, y from the row i, each at a texel centre. For n = 2
// the coordinates are 0.25 and 0.75. A zero or negative n gives an empty vector.
std::vector<float> IndexVertices(std::int32_t n)
{
    std::vector<float> vertices;
    if (n <= 0) {
        return vertices;
    }
    // The product is formed in size_t, so large n does not overflow int32 here.
    vertices.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * 2);
    const float size = static_cast<float>(n);
    for (std::int32_t i = 0; i < n; ++i) {
        for (std::int32_t j = 0; j < n; ++j) {
            vertices.push_back(0.5f / size + static_cast<float>(j) / size);
            vertices.push_back(0.5f / size + static_cast<float>(i) / size);
        }
    }
    return vertices;
}

std::vector<std::uint8_t> AlphaRamp(std::int32_t mode, float constantAlpha, const std::function<float(float)>& curve)
{
    std::vector<std::uint8_t> ramp(kRampTexels, 0);
    for (int i = 0; i < kRampTexels; ++i) {
        // Any mode other than 1, or mode 1 without a curve, falls back to the constant. The curve
        // is sampled at i/256, so the last texel reads 255/256 and never 1.
        const float alpha = mode == 1 && curve ? curve(static_cast<float>(i) / 256.0f) : constantAlpha;
        ramp[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(ChannelTrunc(alpha));
    }
    return ramp;
}

bool PatternRamp(std::int32_t mode, const RampPattern& pattern, std::int32_t framesPerCell,
                 const std::vector<RampFrame>& frames, bool loops, std::vector<std::uint32_t>& ramp)
{
    // Zeroing first means every rejected input returns false with an all-zero ramp.
    ramp.assign(kRampTexels, 0u);
    switch (mode) {
    case 0:
        std::fill(ramp.begin(), ramp.end(), RectTexel(RampRect{}));
        return true;
    case 1: {
        // Mode 1 needs a positive count and at least count origins. The mask below only cycles
        // correctly when count is a power of two.
        if (pattern.count <= 0 || pattern.origins.size() < static_cast<std::size_t>(pattern.count)) {
            return false;
        }
        // Clamping to 1 avoids a division by zero. For example, with framesPerCell 4 and count 4,
        // texels 0–3 use cell 0, texels 12–15 use cell 3, and texels 16–19 wrap to cell 0.
        const std::int32_t every = std::max(framesPerCell, 1);
        for (int i = 0; i < kRampTexels; ++i) {
            const std::int32_t cell = (i / every) & (pattern.count - 1);
            const auto& origin = pattern.origins[static_cast<std::size_t>(cell)];
            ramp[static_cast<std::size_t>(i)] =
                RectTexel(RampRect{origin.first, origin.second, pattern.cellWidth, pattern.cellHeight});
        }
        return true;
    }
    case 3: {
        if (frames.empty()) {
            return false;
        }
        std::size_t frame = 0;
        std::int32_t held = 0;
        bool holding = false;
        // held counts the texels already written for the current frame. With duration 3, frame 0
        // fills texels 0, 1 and 2, and the third texel resets held and advances the frame.
        for (int i = 0; i < kRampTexels; ++i) {
            ramp[static_cast<std::size_t>(i)] = RectTexel(frames[frame].rect);
            // A frame of no duration is still shown for one texel, so the walk always advances.
            if (holding || ++held < std::max(frames[frame].duration, 1)) {
                continue;
            }
            held = 0;
            if (frame + 1 < frames.size()) {
                ++frame;
            } else if (loops) {
                frame = 0;
            } else {
                // Without looping, every remaining texel repeats the last frame.
                holding = true;
            }
        }
        return true;
    }
    default: return false;
    }
}

}  // namespace pfx
