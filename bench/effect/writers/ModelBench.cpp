// The ten Model writers over 10,000 primitives against hand loops writing the same instance
// records (the premultiplied members with blend mode 4 so their colour rule runs). The hand
// loops build each record inline with the same matrix operations; the movement-aligned modes
// call the same turn helpers.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/effect/common/HandLoop.h"
#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/math/Matrix.h"
#include "effect/writers/ModelWriter.h"
#include "effect/writers/Orientation.h"
#include "tools/fxbfile/FxbWriter.h"

namespace {

namespace Fxb = Fixture::Fxb;
using pfx::math::Matrix;
using pfx::math::Vector;
// Ten thousand primitives with one instance record each; this count sizes every vector in the
// scene and bounds both the writer call and the hand loop.
constexpr int kModels = 10000;

// Holds everything one writer call reads and writes. Copying is deleted because every primitive
// keeps pointers to this object's parent and parentScale members, and a copy would leave them
// pointing into the original.
struct ModelScene {
    ModelScene() : prims(kModels), lives(kModels), live(kModels), out(kModels)
    {
        // The image is built from a file with one model node under the root and relocated, and
        // only then is the Model record made over its second record entry.
        Fxb::File file;
        file.root.Add(Fxb::Node(Fxb::kModel));
        image = std::make_unique<pfx::fxsln::Image>(Fxb::Write(file).bytes);
        image->Relocate();
        record = std::make_unique<pfx::res::Model>(*image, image->Records()[1]);
        // A colour factor of 0.25 blends a quarter of the parent grey into each channel. For red
        // 0.5 with alpha 0.75: 0.75 × 0.5 + 0.25 × 0.5 = 0.5 plain, and 0.75 × 0.375 + 0.125 =
        // 0.40625 premultiplied.
        record->colorFactor = 0.25f;
        for (int i = 0; i < kModels; ++i) {
            pfx::prim::model::Primitive& p = prims[static_cast<std::size_t>(i)];
            p.parentMatrix = &parent;
            p.parentScale = &parentScale;
            // Positions form a 100 by 100 grid: i = 1234 gives x = 34, y = 12, z = 1.
            p.position = Vector{static_cast<float>(i % 100), static_cast<float>(i / 100), 1, 1};
            p.scale = Vector{2, 1, 1.5f, 1};
            p.rotation = Vector{0.25f, 0.5f, 0.75f, 0};
            p.modifierOffset = Vector{0.5f, 0, 0, 1};
            p.previousWorldPosition = Vector{-1, 0, 0, 1};
            p.motionDelta = Vector{1, 0.5f, 0, 1};
            p.colour = Vector{0.5f, 0.25f, 1.0f, 0.75f};
            // Ages are whole multiples of 65536, so the time field comes out as i % 50: i = 73
            // gives 23.0.
            lives[static_cast<std::size_t>(i)].age = 65536 * (i % 50);
            // Identity liveness: output slot i is written from primitive i.
            live[static_cast<std::size_t>(i)] = i;
        }
        // The camera's translation row equals params.eyePoint, so mode 2's look-at and mode 4's
        // eye vector both see the eye at (50, 50, -100).
        Matrix::SetTranslationRow(parent, 1, 2, 3);
        Matrix::SetTranslationRow(info.cameraMatrix, 50, 50, -100);
        params.eyePoint = Vector{50, 50, -100, 1};
        // The writer reads the parent colour through this pointer, while the hand loop reads grey
        // directly; the two agree only while it points at grey.
        params.parentColor = &grey;
    }
    ModelScene(const ModelScene&) = delete;
    ModelScene& operator=(const ModelScene&) = delete;

    std::unique_ptr<pfx::fxsln::Image> image;
    std::unique_ptr<pfx::res::Model> record;
    Matrix parent;
    Vector parentScale{1.5f, 1, 1, 1};
    std::vector<pfx::prim::model::Primitive> prims;
    std::vector<pfx::prim::Life> lives;
    std::vector<std::int32_t> live;
    std::vector<pfx::draw::ModelInstance> out;
    pfx::DrawInfo info;
    pfx::draw::QuadDrawParams params;
    const Vector grey{0.5f, 0.5f, 0.5f, 1};
};

// Rebuilds each instance record as the writer for the given mode would. Modes 0 and 2 scale, turn
// about Z and apply parentScale, then turn the rows by the camera (0) or by the inverse look-at
// (2), with W as the translation. Modes 1, 3 and 4 use a full Euler rotation and, for 3 and 4,
// movement alignment. They then multiply by the parent matrix.
void HandLoop(ModelScene& scene, int mode, bool premultiplied)
{
    const float f = scene.record->colorFactor;
    const float q = scene.record->alphaFactor;
    // The benchmarks set blend mode 4 exactly when premultiplied is set, so the premultiplied
    // colour rule runs in every premultiplied run.
    const bool premultiply = premultiplied && scene.record->blendMode == 4;
    const Vector& parent = scene.grey;
    const Matrix& camera = scene.info.cameraMatrix;
    for (int i = 0; i < kModels; ++i) {
        const pfx::prim::model::Primitive& p = scene.prims[static_cast<std::size_t>(scene.live[static_cast<std::size_t>(i)])];
        const float* P = p.parentMatrix->m;
        const Vector& s = p.position;
        // W is the position taken through the parent matrix as a row vector, plus modifierOffset
        // on x, y and z only; w gets no offset.
        const Vector W{s.x * P[0] + s.y * P[4] + s.z * P[8] + s.w * P[12] + p.modifierOffset.x,
                       s.x * P[1] + s.y * P[5] + s.z * P[9] + s.w * P[13] + p.modifierOffset.y,
                       s.x * P[2] + s.y * P[6] + s.z * P[10] + s.w * P[14] + p.modifierOffset.z,
                       s.x * P[3] + s.y * P[7] + s.z * P[11] + s.w * P[15]};
        pfx::draw::ModelInstance& r = scene.out[static_cast<std::size_t>(i)];
        Matrix M;
        Matrix::SetScale3x3FromVector(p.scale, M);
        if (mode == 0 || mode == 2) {
            // A zero Z rotation is skipped; every primitive here has 0.75, so the turn always
            // runs.
            if (p.rotation.z != 0.0f) {
                Matrix::RotateZ(p.rotation.z, M);
            }
            // Scales the x, y and z column of each basis row by parentScale. With (1.5, 1, 1),
            // only the x components change.
            for (int row = 0; row < 3; ++row) {
                M.m[4 * row] *= p.parentScale->x;
                M.m[4 * row + 1] *= p.parentScale->y;
                M.m[4 * row + 2] *= p.parentScale->z;
            }
            if (mode == 0) {
                for (int row = 0; row < 3; ++row) {
                    const Vector turned = pfx::math::TransformRow(Vector{M.m[4 * row], M.m[4 * row + 1], M.m[4 * row + 2], 0},
                                                                  camera);
                    std::memcpy(r.world + 4 * row, &turned, 16);
                }
            } else {
                Matrix V;
                // The view from the eye to W with +Y up is inverted and applied to M's 3 × 3. Only
                // the three basis rows (48 bytes) are copied, because the fourth row is W, written
                // below.
                Matrix::LookAt(V, scene.params.eyePoint, W, Vector{0, 1, 0, 0});
                Matrix::Inverse(V);
                Matrix::Multiply3x3(M, V);
                std::memcpy(r.world, M.m, 48);
            }
            std::memcpy(r.world + 12, &W, 16);
        } else {
            // The premultiplied variants rotate in ZXY order and the others in XYZ order.
            premultiplied ? Matrix::RotateEulerZXY(p.rotation, M) : Matrix::RotateEulerXYZ(p.rotation, M);
            // Modes 3 and 4 align Y with the movement direction from the previous position and the
            // motion delta. Mode 4 then turns about that path toward the eye, using the camera
            // position minus W.
            if (mode >= 3) {
                Vector d = pfx::draw::MovementDirection(W, p.previousWorldPosition, p.motionDelta);
                pfx::draw::AlignYTo(M, d, pfx::draw::Acos::Double);
                if (mode == 4) {
                    pfx::draw::TurnAboutPathTowardEye(
                        M, d, Vector{camera.At(3, 0) - W.x, camera.At(3, 1) - W.y, camera.At(3, 2) - W.z, 0},
                        pfx::draw::Acos::Double);
                }
            }
            // The translation row takes the raw position, not W, because the multiply by the
            // parent matrix below applies the parent's transform to it.
            Matrix::SetTranslationRow(M, s.x, s.y, s.z);
            Matrix world;
            Matrix::MultiplyTo(world, M, *p.parentMatrix);
            std::memcpy(r.world, world.m, 64);
            // Each offset is added in double and rounded to float once. A plain float add can
            // round differently, and then the byte-for-byte check would fail.
            for (int k = 0; k < 3; ++k) {
                const float offset = k == 0 ? p.modifierOffset.x : k == 1 ? p.modifierOffset.y : p.modifierOffset.z;
                r.world[12 + k] = static_cast<float>(static_cast<double>(world.m[12 + k]) + static_cast<double>(offset));
            }
            r.world[15] = 1.0f;
        }
        const float a = p.colour.w;
        // RGB lerps toward the parent by f, after multiplying by alpha only in the premultiplied
        // case.
        r.color[0] = (1.0f - f) * (premultiply ? p.colour.x * a : p.colour.x) + parent.x * f;
        r.color[1] = (1.0f - f) * (premultiply ? p.colour.y * a : p.colour.y) + parent.y * f;
        r.color[2] = (1.0f - f) * (premultiply ? p.colour.z * a : p.colour.z) + parent.z * f;
        // Alpha lerps by alphaFactor and is never premultiplied.
        r.color[3] = (1.0f - q) * a + parent.w * q;
        r.uvOffset[0] = p.textureScroll[0];
        r.uvOffset[1] = p.textureScroll[1];
        const auto index = static_cast<std::size_t>(scene.live[static_cast<std::size_t>(i)]);
        r.time = static_cast<float>(scene.lives[index].age) * (1.0f / 65536.0f);
    }
}

// Times the library writer for one (mode, premultiplied) pair; WriterFor takes the premultiplied
// flag as 1 or 0.
void BM_ModelWriter(benchmark::State& state)
{
    ModelScene scene;
    const auto mode = static_cast<std::int32_t>(state.range(0));
    const bool premultiplied = state.range(1) != 0;
    scene.record->blendMode = premultiplied ? 4 : 1;
    const pfx::draw::Model::Writer writer = pfx::draw::Model::WriterFor(mode, premultiplied ? 1 : 0);
    state.SetLabel(Bench::Fx::WriterLabel(mode, premultiplied));
    Bench::Fx::TimeEach(state, [&] {
        writer(scene.prims.data(), scene.lives.data(), scene.live.data(), kModels, scene.info, scene.params,
               *scene.record, scene.out.data());
    });
}

void BM_ModelHandLoop(benchmark::State& state)
{
    ModelScene scene;
    const auto mode = static_cast<int>(state.range(0));
    const bool premultiplied = state.range(1) != 0;
    scene.record->blendMode = premultiplied ? 4 : 1;
    const auto writer = [&] {
        pfx::draw::Model::WriterFor(mode, premultiplied ? 1 : 0)(scene.prims.data(), scene.lives.data(),
                                                                 scene.live.data(), kModels, scene.info, scene.params,
                                                                 *scene.record, scene.out.data());
    };
    const auto hand = [&] { HandLoop(scene, mode, premultiplied); };
    // Runs the writer and the hand loop over the same 10,000 records and compares the bytes; the
    // hand loop is timed only when the helper returns true.
    if (Bench::Fx::HandLoopWritesTheWritersBytes(state, reinterpret_cast<std::uint8_t*>(scene.out.data()),
                                                 sizeof(pfx::draw::ModelInstance) * kModels, writer, hand)) {
        state.SetLabel(Bench::Fx::WriterLabel(mode, premultiplied));
        Bench::Fx::TimeEach(state, hand);
    }
}

}  // namespace

// Five modes by two colour variants make ten runs per benchmark.
BENCHMARK(BM_ModelWriter)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModelHandLoop)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMicrosecond);
