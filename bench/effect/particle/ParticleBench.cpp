// Particle emitters stepped and written against a hand-written loop doing the same work.
// - Runtime: 100 effects x 1,000 live Particle primitives (one born a step, velocity and
//   acceleration, a roll turning by an angular velocity of a degree a step, a colour curve, full-texture
//   coordinates); each iteration steps every effect and runs its vertex pass (six 24-byte
//   vertices per particle, straight alpha, camera-facing squares).
// - Hand loop: the same ageing, listing, motion, roll, colour interpolation between the curve's
//   two keys with the clamps, and the same vertex bytes over plain arrays: per particle the roll's sine and cosine (double, rounded once to
//   float), the two half-diagonals along the camera's rows, the centre through the parent
//   matrix, packed colour, six vertices.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/effect/common/HandLoop.h"
#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/Environment.h"
#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/VertexManagerInterface.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/instance/Effect.h"
#include "effect/runtime/math/Convert.h"
#include "effect/runtime/math/Matrix.h"
#include "tools/fxbfile/FxbWriter.h"
#include "tools/fxruntime/RuntimeHarness.h"

namespace {

namespace Fxb = Fixture::Fxb;
namespace Q = Fxb::QuadField;
namespace P = Fxb::ParticleField;
// 100 effects with a 1000-step life. A vertex takes 24 bytes: 12 for position, 4 for colour and 8
// for the texture pair. The quarter pi is added to the roll angle.
constexpr int kEffects = 100;
constexpr int kLife = 1000;
constexpr std::int32_t kStride = 24;
constexpr float kQuarterPi = 0.7853982f;

// Space for every effect's vertices of one pass, handed out in order and taken back (not
// cleared) before the next pass.
class PassVertices final : public pfx::VertexManagerInterface {
public:
    // The buffer is sized once; Allocate never grows it.
    explicit PassVertices(std::size_t bytes) : buffer_(bytes) {}
    // Resets the cursor only; the bytes from the previous pass stay in place and are written over.
    void StartPass() { used_ = 0; }

    void Begin(pfx::VertexRowRecord&) override {}
    void Finish(pfx::VertexRowRecord&) override {}
    void PrepareAllocate(const void*, pfx::VertexRequest&) override {}
    void FinishAllocate(const void*, pfx::VertexRequest&) override {}
    // Reserve always accepts, so Allocate is the only place that can refuse.
    bool Reserve(std::int32_t) override { return true; }
    void* Allocate(pfx::VertexRequest& request) override
    {
        const auto bytes = static_cast<std::size_t>(request.byteCount);
        // Refuses a non-positive count or one larger than the space left. Comparing against size −
        // used avoids overflow, since used_ never goes past the size.
        if (request.byteCount <= 0 || bytes > buffer_.size() - used_) {
            return nullptr;
        }
        void* at = buffer_.data() + used_;
        used_ += bytes;
        return at;
    }
    void Unreserve(std::int32_t) override {}
    void End(const void*, const void*) override {}
    // A single buffer, so the write and draw indices are always 0.
    std::int32_t GetWriteBufferIndex() override { return 0; }
    std::int32_t GetDrawBufferIndex() override { return 0; }
    std::int32_t GetBufferCount() override { return 1; }
    void SetStreamSource(const pfx::DrawInfo&, const pfx::DrawCall&) override {}
    void DrawPrimitive(const pfx::DrawInfo&, const pfx::DrawCall&) override {}
    std::size_t Used() const { return used_; }

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
};

Fxb::File Sparks()
{
    Fxb::File file;
    file.straightAlpha = true;
    Fxb::Node particle(Fxb::kParticle);
    // Endless one-particle bursts give one birth per step; with a 1000-step life, that holds about
    // 1000 live particles per effect.
    particle.DrawKind(1).Visible(true).Life(kLife).EmissionMode(0).BurstCount(1).BurstLength(1).EndlessBursts(true);
    particle.Inheritance(0, 1, 1);
    particle.Word(Q::kPositionMode, 1).Vector(Q::kVelocity, 0.1f, 0, 0).Vector(Q::kAcceleration, 0, -0.01f, 0);
    particle.Word(Q::kRotationMode, 1).Vector(Q::kAngularVelocity, 0, 0, 1.0f);
    particle.Vector(Q::kScale, 1, 1, 1);
    particle.Word(P::kColourMode, 1);
    Fxb::VectorKey from;
    from.interpolation[0] = from.interpolation[1] = from.interpolation[2] = 1;
    Fxb::VectorKey to = from;
    to.value[0] = to.value[1] = to.value[2] = 1.0f;
    to.time = 1.0f;
    particle.VectorCurve(P::kColour + 36, {from, to});
    particle.Float(P::kAlpha, 1.0f);
    particle.Word(P::kTextureLayer + Q::kUvMode, 4);
    file.root.Add(std::move(particle));
    // Warms up for as many steps as a particle lives.
    file.warmUpSteps = kLife;
    return file;
}

void BM_ParticleStepsAndWrites(benchmark::State& state)
{
    Fixture::Fx::HeapAllocator heap;
    // Room for 100 × 1001 × 6 × 24 = 14,414,400 bytes, which is one more particle per effect than
    // kLife.
    PassVertices vertices(static_cast<std::size_t>(kEffects) * (kLife + 1) * 6 * kStride);
    // Both the heap allocator and the pass vertex buffer go into the environment that every
    // instance is created in.
    Fixture::Fx::EnvironmentScope scope({.allocator = &heap, .vertexManager = &vertices});
    pfx::Environment& environment = scope.environment;
    pfx::fxsln::Image image(Fxb::Write(Sparks()).bytes);
    if (!image.Relocate()) {
        state.SkipWithError("image");
        return;
    }
    std::vector<pfx::Effect*> instances;
    for (int i = 0; i < kEffects; ++i) {
        instances.push_back(pfx::Effect::Create(environment, image.Root(), image));
    }
    pfx::DrawInfo pass;
    // Camera translation of 50, 50, −100, the same as the hand loop's camera.
    pfx::math::Matrix::SetTranslationRow(pass.cameraMatrix, 50, 50, -100);
    const pfx::UpdateInfo info(1.0f, 65536, 1.0f);
    for (auto _ : state) {
        // Without this reset, the next pass would ask for space after the last one and Allocate
        // would soon return nullptr.
        vertices.StartPass();
        for (pfx::Effect* instance : instances) {
            instance->Update(info);
            instance->WriteVertices(&pass);
        }
        benchmark::ClobberMemory();
    }
    // The number of vertex bytes handed out in the last pass.
    state.counters["bytes"] = static_cast<double>(vertices.Used());
    for (pfx::Effect* instance : instances) {
        pfx::Effect::Delete(instance);
    }
}

struct HandParticle {
    // life and age are counted in units of 1/65536 of a step: a 1000-step life is 65,536,000.
    std::int32_t life, age;
    float remaining, inverseLife;
    float position[3], velocity[3], acceleration[3];
    float roll, turn;
    float colour[4];
};

// A new particle moves 0.1 along x and accelerates −0.01 along y. It turns by 0.017453292 radians
// a step, which is one degree.
HandParticle Born()
{
    return HandParticle{kLife * 65536, 0, 1.0f, 1.0f / kLife, {0, 0, 0}, {0.1f, 0, 0}, {0, -0.01f, 0}, 0.0f, 0.017453292f,
                        {0, 0, 0, 1}};
}

// Scales by 255 and truncates: 1.0 gives 255 and 0.5 gives 127.
std::uint8_t Byte(float value) { return static_cast<std::uint8_t>(pfx::math::TruncToInt32(value * 255.0f)); }

void BM_ParticleHandLoop(benchmark::State& state)
{
    // 100 effects × 1000 particles, with each effect owning a block of 1000 in a row.
    std::vector<HandParticle> particles(static_cast<std::size_t>(kEffects) * kLife);
    for (std::size_t i = 0; i < particles.size(); ++i) {
        particles[i] = Born();
        // Spreads the starting ages and keeps remaining consistent with them: an age of 250 gives
        // 1 − 250/1000 = 0.75.
        const std::int32_t age = Bench::Fx::SteadyStartAge(i, kLife);
        particles[i].age = age * 65536;
        particles[i].remaining = 1.0f - static_cast<float>(age) / kLife;
    }
    // One index list, reused for each effect in turn.
    std::vector<std::int32_t> live(static_cast<std::size_t>(kLife));
    // 100 × 1000 × 6 × 24 = 14,400,000 bytes, written from the start again on every iteration.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kEffects) * kLife * 6 * kStride);
    pfx::math::Matrix parent;
    pfx::math::Matrix camera;
    pfx::math::Matrix::SetTranslationRow(camera, 50, 50, -100);
    // The first three entries of the camera's rows 0 and 1, which are the directions the square's
    // corners are laid along.
    const float r0[3] = {camera.At(0, 0), camera.At(0, 1), camera.At(0, 2)};
    const float r1[3] = {camera.At(1, 0), camera.At(1, 1), camera.At(1, 2)};
    const float parentScale = 1.0f;
    const float white[4] = {1, 1, 1, 1};
    static constexpr float kUv[6][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}, {1, 1}};
    const Bench::Fx::TwoKeyColourCurve colourCurve;
    const float dt = 1.0f;
    std::int32_t step = 0;
    for (auto _ : state) {
        std::uint8_t* vertex = out.data();
        for (int e = 0; e < kEffects; ++e) {
            HandParticle* q = particles.data() + static_cast<std::size_t>(e) * kLife;
            // One slot per effect is reborn each iteration, cycling through the block: step 1234
            // reuses slot 234.
            q[step % kLife] = Born();
            std::int32_t* cursor = live.data();
            for (int i = 0; i < kLife; ++i) {
                HandParticle& p = q[i];
                // Tested before ageing, so a newborn is aged and coloured on its first step but is
                // not moved or rolled.
                const bool newborn = p.age == 0;
                // A particle that ageing rejects is not listed and gets no vertices.
                if (!Bench::Fx::AgeOneStep(p, dt)) {
                    continue;
                }
                *cursor++ = i;
                if (!newborn) {
                    Bench::Fx::MoveOneStep(p, dt);
                    p.roll += p.turn * dt;
                }
                Bench::Fx::ColourOneStep(p, colourCurve);
            }
            const std::int32_t count = static_cast<std::int32_t>(cursor - live.data());
            // Each listed particle takes 6 × 24 = 144 bytes.
            for (std::int32_t k = 0; k < count; ++k, vertex += 6 * kStride) {
                const HandParticle& p = q[live[static_cast<std::size_t>(k)]];
                // Worked in double, with each of sin and cos rounded once to float. At a roll of
                // 0, theta is −π/4, so s ≈ −0.7071 and c ≈ 0.7071.
                const double theta = -p.roll - kQuarterPi;
                const float s = static_cast<float>(std::sin(theta));
                const float c = static_cast<float>(std::cos(theta));
                const float size = parentScale * 1.0f;
                const float* M = parent.m;
                // The position times the parent's upper 3×3 part, plus the translation held in
                // entries 12 to 14.
                const float centre[3] = {
                    p.position[0] * M[0] + p.position[1] * M[4] + p.position[2] * M[8] + M[12],
                    p.position[0] * M[1] + p.position[1] * M[5] + p.position[2] * M[9] + M[13],
                    p.position[0] * M[2] + p.position[1] * M[6] + p.position[2] * M[10] + M[14]};
                float a[3], b[3];
                for (int i = 0; i < 3; ++i) {
                    // a and b are at right angles and of length size when r0 and r1 are unit
                    // length and at right angles, since a·b = size²(−sc + sc) = 0.
                    a[i] = (size * s) * r0[i] + (size * c) * r1[i];
                    b[i] = (size * -c) * r0[i] + (size * s) * r1[i];
                }
                // Written in blue, green, red, alpha order. With a blend factor of 0, the white
                // term adds nothing.
                const std::uint8_t bytes[4] = {Byte(p.colour[2] * (1.0f - 0.0f) + white[2] * 0.0f),
                                               Byte(p.colour[1] * (1.0f - 0.0f) + white[1] * 0.0f),
                                               Byte(p.colour[0] * (1.0f - 0.0f) + white[0] * 0.0f),
                                               Byte(p.colour[3])};
                // The corners centre + a, centre + b, centre − a and centre − b run around the
                // square.
                const float corner[4][3] = {{centre[0] + a[0], centre[1] + a[1], centre[2] + a[2]},
                                            {centre[0] + b[0], centre[1] + b[1], centre[2] + b[2]},
                                            {centre[0] - a[0], centre[1] - a[1], centre[2] - a[2]},
                                            {centre[0] - b[0], centre[1] - b[1], centre[2] - b[2]}};
                // Two triangles, corners 0-1-2 and 3-0-2, sharing the diagonal from 0 to 2.
                static constexpr int kCorner[6] = {0, 1, 2, 3, 0, 2};
                for (int v = 0; v < 6; ++v) {
                    std::uint8_t* at = vertex + v * kStride;
                    // Three position floats first, then the four colour bytes at offset 12, then
                    // the texture pair at offset 16.
                    std::memcpy(at, corner[kCorner[v]], 12);
                    std::memcpy(at + 12, bytes, 4);
                    std::memcpy(at + 16, kUv[v], 8);
                }
            }
        }
        // One step counter drives the birth slot of every effect.
        ++step;
        benchmark::ClobberMemory();
    }
}

}  // namespace

// The hand loop is registered and run before the runtime benchmark.
BENCHMARK(BM_ParticleHandLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParticleStepsAndWrites)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
