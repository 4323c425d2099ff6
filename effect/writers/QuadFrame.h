#pragma once

// The frame every Quad writer shares: world position, corner layout and pivot, colour bytes,
// vertex order, texture coordinates and the tangent frame of format 5. Instantiated per
// (orientation step, colour family); the corner layout, layer count and format are template
// arguments chosen once per call.

#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/math/Convert.h"
#include "effect/writers/Orientation.h"
#include "effect/writers/QuadWriter.h"
#include "effect/writers/UvFunctions.h"

namespace pfx::draw::Quad {

// A 3x3 orientation (rows a0, a1, a2) and the tangent frame of format 5.
struct Orientation {
    math::Vector a[3];
    math::Vector tangent, binormal, normal;
};

enum class Layout { k1, k8, k9, kOther, kFormat5 };

// Colour byte: truncated toward zero, low eight bits kept (values above 1 wrap).
inline std::uint8_t ColourByte(float value) { return static_cast<std::uint8_t>(math::TruncToInt32(value * 255.0f)); }

// The colour bytes of (r, g, b, a), packed as blue, green, red, alpha: `ColourByte` of each, the
// four at once where SSE2 is there. Its truncation gives INT32_MIN for NaN and values out of
// range, as `TruncToInt32` does, so the bytes are the same.
[[gnu::always_inline]] inline std::uint32_t PackColour(const math::Vector& c, bool premultiply)
{
#if defined(__SSE2__)
    __m128 v = _mm_loadu_ps(&c.x);
    if (premultiply) {
        v = _mm_mul_ps(v, _mm_setr_ps(c.w, c.w, c.w, 1.0f));
    }
    const __m128 bgra = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 1, 2));
    const __m128i t = _mm_cvttps_epi32(_mm_mul_ps(bgra, _mm_set1_ps(255.0f)));
    const __m128i low = _mm_and_si128(t, _mm_set1_epi32(0xFF));
    const __m128i words = _mm_packs_epi32(low, low);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
#else
    const float r = premultiply ? c.x * c.w : c.x;
    const float g = premultiply ? c.y * c.w : c.y;
    const float b = premultiply ? c.z * c.w : c.z;
    return static_cast<std::uint32_t>(ColourByte(b)) | static_cast<std::uint32_t>(ColourByte(g)) << 8 |
           static_cast<std::uint32_t>(ColourByte(r)) << 16 | static_cast<std::uint32_t>(ColourByte(c.w)) << 24;
#endif
}

// The vertex colour of one corner: red, green and blue blend toward the parent colour by the
// record's factor, first multiplied by the corner's alpha when `premultiply`; the alpha follows
// the record's rule. Packed as blue, green, red, alpha bytes.
inline std::uint32_t BlendColour(const math::Vector& c, const math::Vector& parent, float colorFactor,
                                 std::int32_t alphaRule, float alphaFactor, bool premultiply)
{
    const float f = colorFactor;
    const float q = alphaFactor;
    // (1 - f) r and r (1 - f) are the same product, so both families share this one expression.
    const float r = premultiply ? c.x * c.w : c.x;
    const float g = premultiply ? c.y * c.w : c.y;
    const float b = premultiply ? c.z * c.w : c.z;
    const std::uint8_t red = ColourByte((1.0f - f) * r + parent.x * f);
    const std::uint8_t green = ColourByte((1.0f - f) * g + parent.y * f);
    const std::uint8_t blue = ColourByte((1.0f - f) * b + parent.z * f);
    float alpha;
    if (alphaRule == 1) {
        alpha = q == 0.0f ? c.w : (c.w * parent.w) * q;
    } else {
        alpha = (1.0f - q) * c.w + parent.w * q;
    }
    const std::uint8_t a = ColourByte(alpha);
    return static_cast<std::uint32_t>(blue) | static_cast<std::uint32_t>(green) << 8 |
           static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(a) << 24;
}

// The colour rule of one writer call. With both factors zero and a finite parent colour the
// blend cannot change a byte ((1 - 0) r + p 0 is r, up to the sign of a zero), so the corner's
// own values are packed directly.
class ColourRule {
public:
    ColourRule(const math::Vector& parent, float colorFactor, std::int32_t alphaRule, float alphaFactor,
               bool premultiply)
        : parent_(parent),
          colorFactor_(colorFactor),
          alphaFactor_(alphaFactor),
          alphaRule_(alphaRule),
          premultiply_(premultiply),
          plain_(colorFactor == 0.0f && alphaFactor == 0.0f && std::isfinite(parent.x) && std::isfinite(parent.y) &&
                 std::isfinite(parent.z) && std::isfinite(parent.w))
    {
    }

    [[gnu::always_inline]] std::uint32_t operator()(const math::Vector& c) const
    {
        if (!plain_) {
            return BlendColour(c, parent_, colorFactor_, alphaRule_, alphaFactor_, premultiply_);
        }
        return PackColour(c, premultiply_);
    }

private:
    math::Vector parent_;
    float colorFactor_;
    float alphaFactor_;
    std::int32_t alphaRule_;
    bool premultiply_;
    bool plain_;
};

inline void PutPosition(std::uint8_t* vertex, const math::Vector& p)
{
    std::memcpy(vertex, &p.x, 4);
    std::memcpy(vertex + 4, &p.y, 4);
    std::memcpy(vertex + 8, &p.z, 4);
}

inline void PutVec3(std::uint8_t* at, const math::Vector& v)
{
    std::memcpy(at, &v.x, 4);
    std::memcpy(at + 4, &v.y, 4);
    std::memcpy(at + 8, &v.z, 4);
}

inline math::Vector Apply(const math::Vector& c, const Orientation& o)
{
    return math::Vector{c.x * o.a[0].x + c.y * o.a[1].x + c.z * o.a[2].x,
                        c.x * o.a[0].y + c.y * o.a[1].y + c.z * o.a[2].y,
                        c.x * o.a[0].z + c.y * o.a[1].z + c.z * o.a[2].z, 1.0f};
}

// v times the upper 3x3 of M (row vector on the left).
inline math::Vector Turned(const math::Vector& v, const math::Matrix& M)
{
    return math::Vector{v.x * M.At(0, 0) + v.y * M.At(1, 0) + v.z * M.At(2, 0),
                        v.x * M.At(0, 1) + v.y * M.At(1, 1) + v.z * M.At(2, 1),
                        v.x * M.At(0, 2) + v.y * M.At(1, 2) + v.z * M.At(2, 2), 1.0f};
}

inline math::Vector Scaled(const math::Vector& v, const math::Vector& s)
{
    return math::Vector{v.x * s.x, v.y * s.y, v.z * s.z, v.w};
}

// Orient: static void Step(const Primitive&, const DrawInfo& (or its PerCall), const
// QuadDrawParams&, const res::Quad&, const math::Vector& base, float w, bool format5,
// Orientation&), plus kFamily and,
// for the premultiplied family, kParentTurnsCorners (modes 1 and 2: with `scaleInheritance` the
// turned corners go through the parent's 3x3 instead of being scaled by `parentScale`).
//
// The families differ in geometry as well as colour. Straight: `parentScale` scales the corners
// and the pivot before the orientation, and the centred pivot is scaled by it. Premultiplied:
// the corners are scaled (or turned by the parent) after the orientation, and the centred pivot
// is turned by the parent's 3x3 and never scaled.
template <class Orient>
constexpr bool ParentTurnsCorners()
{
    if constexpr (requires { Orient::kParentTurnsCorners; }) {
        return Orient::kParentTurnsCorners;
    } else {
        return false;
    }
}

// What an orientation step takes in place of the draw info: its own `PerCall`, made from the
// draw info once per call, when it has one.
template <class Orient>
decltype(auto) PerCallState(const DrawInfo& drawInfo)
{
    if constexpr (requires { typename Orient::PerCall; }) {
        return typename Orient::PerCall(drawInfo);
    } else {
        return (drawInfo);
    }
}

template <class Orient, Layout L, int Layers>
void WriteLoop(const prim::quad::Primitive* prims, const std::int32_t* liveIndices, std::int32_t stride,
               std::int32_t liveCount, const DrawInfo& drawInfo, const QuadDrawParams& params, const res::Quad& res,
               std::uint8_t* out, UvFunction uv0, UvFunction uv1)
{
    constexpr bool format5 = L == Layout::kFormat5;
    constexpr bool centred = L == Layout::k8 || L == Layout::k9;
    constexpr bool offsetMoves = L == Layout::k8 || L == Layout::kOther || format5;
    constexpr bool premultipliedFamily = Orient::kFamily == Family::Premultiplied;
    const bool scaleByParent = res.scaleInheritance != 0;
    const bool scaleBefore = !premultipliedFamily && scaleByParent;
    const bool scaleAfter = premultipliedFamily && scaleByParent;
    const bool premultiplyColour = premultipliedFamily && (res.blendMode == 4 || res.blendMode == 5);
    const bool pivotOn = (res.layoutFlags & 16u) != 0;
    const math::Vector pivot = res.pivot;
    const bool hasPivot = !math::IsZeroPoint(pivot);
    static const math::Vector kWhite{1, 1, 1, 1};
    const ColourRule colourOf(params.parentColor ? *params.parentColor : kWhite, res.colorFactor, res.alphaRule,
                              res.alphaFactor, premultiplyColour);
    constexpr int kOrder[6] = {0, 2, 3, 1, 0, 3};
    const auto& perCall = PerCallState<Orient>(drawInfo);
    for (std::int32_t i = 0; i < liveCount; ++i, out += 6 * static_cast<std::ptrdiff_t>(stride)) {
        const prim::quad::Primitive& p = prims[liveIndices[i]];
        const math::Matrix& M = *p.parentMatrix;
        const math::Vector& pos = p.position;
        const math::Vector W{pos.x * M.m[0] + pos.y * M.m[4] + pos.z * M.m[8] + pos.w * M.m[12],
                             pos.x * M.m[1] + pos.y * M.m[5] + pos.z * M.m[9] + pos.w * M.m[13],
                             pos.x * M.m[2] + pos.y * M.m[6] + pos.z * M.m[10] + pos.w * M.m[14],
                             pos.x * M.m[3] + pos.y * M.m[7] + pos.z * M.m[11] + pos.w * M.m[15]};
        math::Vector base{W.x, W.y, W.z, 1.0f};
        if (offsetMoves) {
            base.x += p.modifierOffset.x;
            base.y += p.modifierOffset.y;
            base.z += p.modifierOffset.z;
        }
        Orientation o;
        Orient::Step(p, perCall, params, res, base, W.w, format5, o);
        const math::Vector& parentScale = *p.parentScale;
        math::Vector c[4];
        if (centred) {
            c[0] = scaleBefore ? Scaled(p.corners[0], parentScale) : p.corners[0];
            c[1] = scaleBefore ? Scaled(p.corners[1], parentScale) : p.corners[1];
            c[2] = math::Vector{-c[1].x, -c[1].y, -c[1].z, 1.0f};
            c[3] = math::Vector{-c[0].x, -c[0].y, -c[0].z, 1.0f};
            if (pivotOn) {
                const math::Vector shift =
                    premultipliedFamily ? Turned(Apply(pivot, o), M) : Apply(Scaled(pivot, parentScale), o);
                base.x += shift.x;
                base.y += shift.y;
                base.z += shift.z;
            }
        } else {
            const math::Vector pivotOffset = scaleBefore ? Scaled(pivot, parentScale) : pivot;
            for (int k = 0; k < 4; ++k) {
                c[k] = scaleBefore ? Scaled(p.corners[k], parentScale) : p.corners[k];
                if (hasPivot) {
                    c[k].x += pivotOffset.x;
                    c[k].y += pivotOffset.y;
                    c[k].z += pivotOffset.z;
                }
            }
        }
        math::Vector corner[4];
        std::uint32_t colour[4];
        for (int k = 0; k < 4; ++k) {
            math::Vector turned = Apply(c[k], o);
            if (scaleAfter) {
                turned = ParentTurnsCorners<Orient>() ? Turned(turned, M) : Scaled(turned, parentScale);
            }
            corner[k] = math::Vector{base.x + turned.x, base.y + turned.y, base.z + turned.z, 1.0f};
            colour[k] = colourOf(p.cornerColour[k]);
        }
        // Vertices 4 and 5 repeat 0 and 2, written from the values rather than copied back from
        // the bytes just stored (a load over several fresh stores waits for them).
        for (int v = 0; v < 6; ++v) {
            std::uint8_t* vertex = out + static_cast<std::ptrdiff_t>(stride) * v;
            PutPosition(vertex, corner[kOrder[v]]);
            std::memcpy(vertex + 12, &colour[kOrder[v]], 4);
        }
        Quad::PutUv(uv0, out + 16, p.uvState[0], res.textureLayer[0], stride);
        if (Layers == 2) {
            Quad::PutUv(uv1, out + 24, p.uvState[1], res.textureLayer[1], stride);
        }
        if (format5) {
            for (int v = 0; v < 6; ++v) {
                std::uint8_t* vertex = out + static_cast<std::ptrdiff_t>(stride) * v;
                PutVec3(vertex + 24, o.tangent);
                PutVec3(vertex + 36, o.binormal);
                PutVec3(vertex + 48, o.normal);
            }
        }
    }
}

template <class Orient>
void WriteFrame(const prim::quad::Primitive* prims, const std::int32_t* liveIndices, std::int32_t stride,
                std::int32_t liveCount, const DrawInfo& drawInfo, const QuadDrawParams& params, const res::Quad& res,
                std::uint8_t* out)
{
    if (liveCount <= 0) {
        return;
    }
    const std::int32_t format = res.textureLayerMode;
    if (format < 0 || format > 5) {
        WriteEmptyQuads(stride, liveCount, out);
        return;
    }
    const int layers = format == 0 ? 1 : 2;
    const UvFunction uv0 = UvFunctionFor(res.textureLayer[0].uvMode);
    const UvFunction uv1 = layers == 2 ? UvFunctionFor(res.textureLayer[1].uvMode) : nullptr;
    const auto run = [&](auto layout, auto layerCount) {
        WriteLoop<Orient, decltype(layout)::value, decltype(layerCount)::value>(prims, liveIndices, stride, liveCount,
                                                                                  drawInfo, params, res, out, uv0, uv1);
    };
    using L1 = std::integral_constant<Layout, Layout::k1>;
    using L8 = std::integral_constant<Layout, Layout::k8>;
    using L9 = std::integral_constant<Layout, Layout::k9>;
    using LO = std::integral_constant<Layout, Layout::kOther>;
    using One = std::integral_constant<int, 1>;
    using Two = std::integral_constant<int, 2>;
    if (format == 5) {
        run(std::integral_constant<Layout, Layout::kFormat5>{}, One{});
        return;
    }
    const std::uint32_t layout = res.layoutFlags & ~16u;
    const bool two = layers == 2;
    switch (layout) {
    case 1: two ? run(L1{}, Two{}) : run(L1{}, One{}); break;
    case 8: two ? run(L8{}, Two{}) : run(L8{}, One{}); break;
    case 9: two ? run(L9{}, Two{}) : run(L9{}, One{}); break;
    default: two ? run(LO{}, Two{}) : run(LO{}, One{}); break;
    }
}

}  // namespace pfx::draw::Quad
