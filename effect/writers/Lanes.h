#pragma once

// Four floats worked lane by lane, for writers that build a vertex a vector at a time: one SSE
// register where the target has SSE2, else four floats. Each lane gets the one single-precision
// operation the scalar code would apply, so the bytes are the same either way. Plain values;
// callable from any thread.

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effect/runtime/math/Vector.h"

namespace pfx::draw {

struct Lanes {
#if defined(__SSE2__)
    __m128 v;

    [[gnu::always_inline]] static Lanes Load(const math::Vector& a) { return {_mm_loadu_ps(&a.x)}; }
    [[gnu::always_inline]] static Lanes Load(const float* a) { return {_mm_loadu_ps(a)}; }
    [[gnu::always_inline]] static Lanes Splat(float a) { return {_mm_set1_ps(a)}; }
    // The same 32 bits in every lane (a packed colour), never used in arithmetic.
    [[gnu::always_inline]] static Lanes Word(std::uint32_t a)
    {
        return {_mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(a)))};
    }
    [[gnu::always_inline]] friend Lanes operator+(Lanes a, Lanes b) { return {_mm_add_ps(a.v, b.v)}; }
    [[gnu::always_inline]] friend Lanes operator-(Lanes a, Lanes b) { return {_mm_sub_ps(a.v, b.v)}; }
    [[gnu::always_inline]] friend Lanes operator*(Lanes a, Lanes b) { return {_mm_mul_ps(a.v, b.v)}; }

    // x, y and z of `xyz`, then lane 0 of `word`: 16 bytes in one store.
    [[gnu::always_inline]] static void PutXyzWord(std::uint8_t* at, Lanes xyz, Lanes word)
    {
        const __m128 zw = _mm_unpackhi_ps(xyz.v, word.v);  // z, word, w, word
        _mm_storeu_ps(reinterpret_cast<float*>(at), _mm_movelh_ps(xyz.v, zw));
    }
#else
    float v[4];

    static Lanes Load(const math::Vector& a) { return {{a.x, a.y, a.z, a.w}}; }
    static Lanes Load(const float* a) { return {{a[0], a[1], a[2], a[3]}}; }
    static Lanes Splat(float a) { return {{a, a, a, a}}; }
    static Lanes Word(std::uint32_t a)
    {
        Lanes l;
        for (float& f : l.v) {
            std::memcpy(&f, &a, 4);
        }
        return l;
    }
    friend Lanes operator+(Lanes a, Lanes b) { return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}}; }
    friend Lanes operator-(Lanes a, Lanes b) { return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}}; }
    friend Lanes operator*(Lanes a, Lanes b) { return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}}; }

    static void PutXyzWord(std::uint8_t* at, Lanes xyz, Lanes word)
    {
        std::memcpy(at, xyz.v, 12);
        std::memcpy(at + 12, word.v, 4);
    }
#endif
};

}  // namespace pfx::draw
