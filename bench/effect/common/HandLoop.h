#pragma once

// What the effect benchmarks share (this folder: HandLoop.h, Frames.h for the frame benchmarks
// over one fixture) around their hand-written baselines: the ageing and motion
// of a hand-loop primitive (the runtime's closed-form step), the check that a hand loop writes
// its writer's bytes before it is timed, and the timing loop. Header only; single-threaded like
// the benchmarks that include it.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Bench::Fx {

// One step of a hand-loop primitive's life as the runtime ages it: the age (16.16 frames) grows
// while it has not passed the life, and the remaining life shrinks while alive. Returns whether
// the primitive is live after the step.
template <class P>
bool AgeOneStep(P& p, float dt)
{
    if (p.age <= p.life) {
        p.age += 65536;
        if (0 < p.age && p.age <= p.life) {
            p.remaining -= p.inverseLife * dt;
        }
    }
    return 0 < p.age && p.age <= p.life;
}

// The starting age, in whole frames, of slot `slot` of a hand loop whose step s gives birth in
// slot s % life: each slot is the oldest when its birth comes round, so the births replace the
// deaths and all `life` slots stay live from the first step, as in a warmed-up runtime.
inline std::int32_t SteadyStartAge(std::size_t slot, std::size_t life)
{
    return static_cast<std::int32_t>((life - slot % life) % life);
}

// Velocity, then position, per channel.
template <class P>
void MoveOneStep(P& p, float dt)
{
    for (int c = 0; c < 3; ++c) {
        p.velocity[c] += p.acceleration[c] * dt;
        p.position[c] += p.velocity[c] * dt;
    }
}

// A colour curve of two keys with linear segments and no spread, its keys read at run time as
// the runtime reads its record.
struct TwoKeyColourCurve {
    std::vector<float> time{0.0f, 1.0f};
    std::vector<float> value{0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};  // red, green, blue of each key
};

// The runtime's colour step for such a curve: red, green and blue at t = 1 - remaining (the
// first key's before it, the last key's after it, else between the two) clamped to [0, 1], and
// the alpha in colour[3] clamped to [0, 1].
template <class P>
void ColourOneStep(P& p, const TwoKeyColourCurve& curve)
{
    const float t = 1.0f - p.remaining;
    const int before = t <= curve.time[0] ? 0 : t >= curve.time[1] ? 1 : -1;
    const float d = before < 0 ? (t - curve.time[0]) / (curve.time[1] - curve.time[0]) : 0.0f;
    for (int c = 0; c < 3; ++c) {
        const float a = curve.value[static_cast<std::size_t>(c)];
        const float b = curve.value[3 + static_cast<std::size_t>(c)];
        const float v = before == 0 ? a : before == 1 ? b : a + (b - a) * d;
        p.colour[c] = v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f;
    }
    p.colour[3] = p.colour[3] >= 0.0f ? (p.colour[3] <= 1.0f ? p.colour[3] : 1.0f) : 0.0f;
}

// "mode M straight" or "mode M premultiplied".
inline std::string WriterLabel(int mode, bool premultiplied)
{
    return std::string("mode ") + std::to_string(mode) + (premultiplied ? " premultiplied" : " straight");
}

// Runs the writer and then the hand loop over the same `size` bytes at `out` (cleared between
// them) and tells whether both wrote the same bytes; if not, the benchmark is skipped with an
// error, since its baseline would measure other work.
template <class Writer, class Hand>
bool HandLoopWritesTheWritersBytes(benchmark::State& state, std::uint8_t* out, std::size_t size, Writer&& writer,
                                   Hand&& hand)
{
    writer();
    const std::vector<std::uint8_t> written(out, out + size);
    std::memset(out, 0, size);
    hand();
    if (std::memcmp(written.data(), out, size) != 0) {
        state.SkipWithError("the hand loop's bytes differ from the writer's");
        return false;
    }
    return true;
}

// Times `body` once per iteration; what it wrote is treated as read.
template <class Body>
void TimeEach(benchmark::State& state, Body&& body)
{
    for (auto _ : state) {
        body();
        benchmark::ClobberMemory();
    }
}

}  // namespace Bench::Fx
