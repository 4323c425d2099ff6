// The six Stripe writers against hand loops writing the same bytes: 100 stripes of 100 points
// (format 0, full-texture coordinates, white parent colour; the premultiplied members with
// blend mode 4 so their colour rule runs). Each hand loop is checked byte for byte against its
// writer before it is timed; it does the per-point arithmetic inline, with the same matrix
// operations for the turned widths of modes 1 and 2.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/effect/common/HandLoop.h"
#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/math/Convert.h"
#include "effect/runtime/math/Matrix.h"
#include "effect/writers/StripeWriter.h"
#include "tools/fxbfile/FxbWriter.h"

namespace {

namespace Fxb = Fixture::Fxb;
// One hundred stripes of 100 points each. Every point writes two vertices of kStride bytes: a
// 12-byte position, a 4-byte colour and 8 bytes of uv.
constexpr int kStripes = 100;
constexpr int kPoints = 100;
constexpr int kStride = 24;

struct Scene {
    // Output size: 100 × 100 × 2 × 24 = 480,000 bytes.
    Scene() : prims(kStripes * kPoints), live(kStripes * kPoints), out(static_cast<std::size_t>(kStripes) * kPoints * 2 * kStride)
    {
        Fxb::File file;
        // The stripe node carries a uv-mode word of 4 in its texture layer. To match it, the hand
        // loop writes u as 0 and 1 and runs v down the stripe.
        file.root.Add(Fxb::Node(Fxb::kStripe).Word(Fxb::StripeField::kTextureLayer + Fxb::QuadField::kUvMode, 4));
        image = std::make_unique<pfx::fxsln::Image>(Fxb::Write(file).bytes);
        image->Relocate();
        record = std::make_unique<pfx::res::Stripe>(*image, image->Records()[1]);
        // The width factor enters only mode 1's width vector.
        record->widthFactor = 0.5f;
        for (int i = 0; i < kStripes * kPoints; ++i) {
            pfx::prim::stripe::Primitive& p = prims[static_cast<std::size_t>(i)];
            p.parentMatrix = &parent;
            p.parentScale = &parentScale;
            // Point j of stripe s sits at x = j, y = s, z = 1.
            p.position = pfx::math::Vector{static_cast<float>(i % kPoints), static_cast<float>(i / kPoints), 1, 1};
            p.scale = pfx::math::Vector{2, 1, 1, 1};
            p.rotation = pfx::math::Vector{0.25f, 0.5f, 0.75f, 0};
            p.modifierOffset = pfx::math::Vector{0.5f, 0, 0, 1};
            p.edgeColour[0] = pfx::math::Vector{0.5f, 0.25f, 1.0f, 0.75f};
            p.edgeColour[1] = pfx::math::Vector{1.0f, 0.5f, 0.25f, 0.5f};
            live[static_cast<std::size_t>(i)] = i;
        }
        pfx::math::Matrix::SetTranslationRow(parent, 1, 2, 3);
        pfx::math::Matrix::SetTranslationRow(info.cameraMatrix, 50, 50, -100);
        // Each writer call covers one stripe, so count is the points per stripe.
        params.count = kPoints;
        params.eyePoint = pfx::math::Vector{50, 50, -100, 1};
        params.parentColor = &white;
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    std::unique_ptr<pfx::fxsln::Image> image;
    std::unique_ptr<pfx::res::Stripe> record;
    pfx::math::Matrix parent;
    pfx::math::Vector parentScale{1.5f, 1, 1, 1};
    std::vector<pfx::prim::stripe::Primitive> prims;
    std::vector<std::int32_t> live;
    std::vector<std::uint8_t> out;
    pfx::DrawInfo info;
    pfx::draw::QuadDrawParams params;
    const pfx::math::Vector white{1, 1, 1, 1};
};

// Calls the writer once per stripe. The live list is offset by s × 100 entries and the output by s
// × 4,800 bytes, so stripes never overlap.
void RunWriter(Scene& scene, pfx::draw::Stripe::Writer writer)
{
    for (int s = 0; s < kStripes; ++s) {
        writer(scene.prims.data(), scene.live.data() + s * kPoints, kStride, kPoints, scene.info, scene.params,
               *scene.record, scene.out.data() + static_cast<std::size_t>(s) * kPoints * 2 * kStride);
    }
}

// Packs blue, green, red and alpha from the low byte up, truncating each channel times 255. Edge
// colour 0 packs to 0xBF7F3FFF plain, and to 0xBF5F2FBF premultiplied (for example red 0.375 × 255
// = 95.6 → 0x5F).
std::uint32_t Pack(const pfx::math::Vector& c, bool premultiply)
{
    // White parent, colour factor 0, alpha rule 0 with factor 0: (1 - 0) x + 1 x 0.
    const float r = premultiply ? c.x * c.w : c.x;
    const float g = premultiply ? c.y * c.w : c.y;
    const float b = premultiply ? c.z * c.w : c.z;
    // The mask keeps only the low byte of the truncated integer.
    const auto byte = [](float v) { return static_cast<std::uint32_t>(pfx::math::TruncToInt32(v * 255.0f) & 0xFF); };
    return byte((1.0f - 0.0f) * b + 1.0f * 0.0f) | byte((1.0f - 0.0f) * g + 1.0f * 0.0f) << 8 |
           byte((1.0f - 0.0f) * r + 1.0f * 0.0f) << 16 | byte((1.0f - 0.0f) * c.w + 1.0f * 0.0f) << 24;
}

void HandLoop(Scene& scene, int mode, bool premultiplied)
{
    const float* C = scene.info.cameraMatrix.m;
    // v starts at 0 and grows by 1/99 per point through repeated addition, reaching about 1 at the
    // last point.
    const float vStep = 1.0f / static_cast<float>(kPoints - 1);
    const bool premultiply = premultiplied && scene.record->blendMode == 4;
    const float widthFactor = scene.record->widthFactor;
    for (int s = 0; s < kStripes; ++s) {
        std::uint8_t* out = scene.out.data() + static_cast<std::size_t>(s) * kPoints * 2 * kStride;
        float v = 0.0f;
        // Each point advances the output by its two vertices, 48 bytes.
        for (int j = 0; j < kPoints; ++j, out += 2 * kStride, v += vStep) {
            const pfx::prim::stripe::Primitive& p = scene.prims[static_cast<std::size_t>(scene.live[static_cast<std::size_t>(s * kPoints + j)])];
            const float* M = p.parentMatrix->m;
            const pfx::math::Vector& q = p.position;
            // P is the position taken through the parent matrix as a row vector, plus
            // modifierOffset.
            const float P[3] = {q.x * M[0] + q.y * M[4] + q.z * M[8] + q.w * M[12] + p.modifierOffset.x,
                                q.x * M[1] + q.y * M[5] + q.z * M[9] + q.w * M[13] + p.modifierOffset.y,
                                q.x * M[2] + q.y * M[6] + q.z * M[10] + q.w * M[14] + p.modifierOffset.z};
            float e[3];
            // Mode 0's half-width is the camera's first row scaled by parentScale.x × scale.x =
            // 1.5 × 2 = 3.
            if (mode == 0) {
                const float k = p.parentScale->x * p.scale.x;
                e[0] = k * C[0];
                e[1] = k * C[1];
                e[2] = k * C[2];
            } else if (mode == 1) {
                pfx::math::Matrix R;
                pfx::math::Matrix::SetScale3x3FromVector(p.scale, R);
                premultiplied ? pfx::math::Matrix::RotateEulerZXY(p.rotation, R)
                              : pfx::math::Matrix::RotateEulerXYZ(p.rotation, R);
                pfx::math::Matrix::Multiply3x3(R, *p.parentMatrix);
                e[0] = widthFactor * R.m[0];
                e[1] = widthFactor * R.m[1];
                e[2] = widthFactor * R.m[2];
            } else {
                // Mode 2 faces the eye: the first row of the inverse look-at from eyePoint to P,
                // scaled like mode 0.
                pfx::math::Matrix V;
                pfx::math::Matrix::LookAt(V, scene.params.eyePoint, pfx::math::Vector{P[0], P[1], P[2], 1.0f},
                                          pfx::math::Vector{0, 1, 0, 0});
                pfx::math::Matrix::Inverse(V);
                const float k = p.parentScale->x * p.scale.x;
                e[0] = k * V.m[0];
                e[1] = k * V.m[1];
                e[2] = k * V.m[2];
            }
            // The two edges lie at P minus and P plus the half-width vector.
            const float left[3] = {P[0] - e[0], P[1] - e[1], P[2] - e[2]};
            const float right[3] = {P[0] + e[0], P[1] + e[1], P[2] + e[2]};
            const std::uint32_t colours[2] = {Pack(p.edgeColour[0], premultiply), Pack(p.edgeColour[1], premultiply)};
            const float uv[2][2] = {{0.0f, v}, {1.0f, v}};
            // The left vertex comes first and the right vertex follows kStride bytes later; each
            // holds position, colour and uv at offsets 0, 12 and 16.
            std::memcpy(out, left, 12);
            std::memcpy(out + 12, &colours[0], 4);
            std::memcpy(out + 16, uv[0], 8);
            std::memcpy(out + kStride, right, 12);
            std::memcpy(out + kStride + 12, &colours[1], 4);
            std::memcpy(out + kStride + 16, uv[1], 8);
        }
    }
}

// Blend mode 4 makes the premultiplied variants apply their colour rule; mode 1 leaves it off.
void Configure(Scene& scene, bool premultiplied) { scene.record->blendMode = premultiplied ? 4 : 1; }

void BM_StripeWriter(benchmark::State& state)
{
    Scene scene;
    const auto mode = static_cast<std::int32_t>(state.range(0));
    const bool premultiplied = state.range(1) != 0;
    Configure(scene, premultiplied);
    const pfx::draw::Stripe::Writer writer = pfx::draw::Stripe::WriterFor(mode, premultiplied ? 1 : 0);
    state.SetLabel(Bench::Fx::WriterLabel(mode, premultiplied));
    Bench::Fx::TimeEach(state, [&] { RunWriter(scene, writer); });
}

void BM_StripeHandLoop(benchmark::State& state)
{
    Scene scene;
    const auto mode = static_cast<int>(state.range(0));
    const bool premultiplied = state.range(1) != 0;
    Configure(scene, premultiplied);
    const auto writer = [&] { RunWriter(scene, pfx::draw::Stripe::WriterFor(mode, premultiplied ? 1 : 0)); };
    const auto hand = [&] { HandLoop(scene, mode, premultiplied); };
    // The whole 480,000-byte buffer is compared before the hand loop is timed.
    if (Bench::Fx::HandLoopWritesTheWritersBytes(state, scene.out.data(), scene.out.size(), writer, hand)) {
        state.SetLabel(Bench::Fx::WriterLabel(mode, premultiplied));
        Bench::Fx::TimeEach(state, hand);
    }
}

}  // namespace

// Three modes by two colour variants make six runs per benchmark.
BENCHMARK(BM_StripeWriter)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StripeHandLoop)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);

