/*
 * Tests the particle quad writers: CornerAxes, the straight and premultiplied Writer functions,
 * and the WriteVertices dispatcher. Record reads a Particle resource from a generated image, and
 * Scene builds primitives with a live index list and calls a writer. The writer fills a
 * guard-filled Output from QuadFixture in which each particle takes six vertices of one stride.
 * Each vertex holds its position at byte 0, BGRA colour bytes at 12, layer-0 coordinates at 16 and
 * either a second layer or a frame at 24. ExpectedVertices recomputes one particle's six vertices
 * on its own, so long random lists can be compared byte for byte.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "QuadFixture.h"
#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/math/Extended.h"
#include "effect/writers/QuadFrame.h"
#include "effect/writers/ParticleWriter.h"
#include "tools/fxbfile/FxbWriter.h"

namespace pfx::draw {
namespace {

using math::Vector;
using quadtest::kGuard;
using quadtest::Output;
using Particle::Writer;
namespace Fxb = Fixture::Fxb;

// A Particle record read from a generated image; tests change its fields afterwards.
struct Record {
    // Both texture layers start at uvMode 4, the mode under which the tests expect full 0 to 1
    // coordinates; tests that need another mode set it afterwards.
    Record()
    {
        Fxb::File file;
        file.root.Add(Fxb::Node(Fxb::kParticle));
        image = std::make_unique<fxsln::Image>(Fxb::Write(file).bytes);
        EXPECT_TRUE(image->Relocate());
        particle = std::make_unique<res::Particle>(*image, image->Records()[1]);
        particle->textureLayer[0].uvMode = 4;
        particle->textureLayer[1].uvMode = 4;
    }
    std::unique_ptr<fxsln::Image> image;
    std::unique_ptr<res::Particle> particle;
};

// Particles at the origin with unit size, white, under an identity parent.
struct Scene {
    math::Matrix parent;
    Vector parentScale{1, 1, 1, 1};
    Vector parentColour{1, 1, 1, 1};
    std::vector<prim::particle::Primitive> prims;
    std::vector<std::int32_t> live;
    QuadDrawParams params;

    // Every primitive points at the scene's own parent and parentScale, so changing those members
    // later changes all primitives.
    explicit Scene(int count = 1) : prims(static_cast<std::size_t>(count))
    {
        for (int i = 0; i < count; ++i) {
            prim::particle::Primitive& p = prims[static_cast<std::size_t>(i)];
            p.parentMatrix = &parent;
            p.parentScale = &parentScale;
            p.position = Vector{0, 0, 0, 1};
            p.scale = Vector{1, 1, 1, 1};
            p.modifierOffset = Vector{0, 0, 0, 1};
            p.previousWorldPosition = Vector{0, 0, 0, 1};
            p.colour = Vector{1, 1, 1, 1};
            live.push_back(i);
        }
        // params keeps a pointer to parentColour, so a test that assigns parentColour after
        // construction still affects the writer.
        params.parentColor = &parentColour;
    }
    // count is taken from live, not prims, so shrinking or clearing live draws fewer particles.
    void Write(Writer writer, const res::Particle& res, Output& out, const DrawInfo& pass = DrawInfo())
    {
        params.count = static_cast<std::int32_t>(live.size());
        writer(prims.data(), live.data(), out.stride, params.count, pass, params, res, out.Out());
    }
};

// Compares x, y and z only; the tests check w separately where it matters.
void ExpectNear(const Vector& got, float x, float y, float z, const std::string& what)
{
    EXPECT_NEAR(got.x, x, 1e-6f) << what;
    EXPECT_NEAR(got.y, y, 1e-6f) << what;
    EXPECT_NEAR(got.z, z, 1e-6f) << what;
}

TEST(ParticleWriterTest, CornerAxesTurnWithTheRollInTheCameraPlane)
{
    struct Case {
        const char* name;
        float roll;
        bool turnedCamera;  // camera rows 0 and 1 are y and -x (a quarter turn about z)
        Vector a, b;
    };
    // A is sin θ × row 0 + cos θ × row 1 with θ = -roll - π/4, and B is -cos θ × row 0 + sin θ ×
    // row 1. Roll 0 gives A = (-h, h) and B = (-h, -h); roll -π/4 gives θ = 0, so A = row 1 and B
    // = -row 0.
    const Case cases[] = {
        {"roll 0, identity camera", 0.0f, false, {-0.7071068f, 0.7071068f, 0, 1}, {-0.7071068f, -0.7071068f, 0, 1}},
        {"roll -pi/4 puts A on row 1", -0.7853982f, false, {0, 1, 0, 1}, {-1, 0, 0, 1}},
        {"roll 0, turned camera", 0.0f, true, {-0.7071068f, -0.7071068f, 0, 1}, {0.7071068f, -0.7071068f, 0, 1}},
    };
    for (const Case& c : cases) {
        prim::particle::Primitive particle;
        // Nonzero x and y show that only the z component changes the result.
        particle.rotation = Vector{5.0f, -3.0f, c.roll, 1.0f};  // only z counts
        DrawInfo pass;
        if (c.turnedCamera) {
            math::Matrix::Set(pass.cameraMatrix, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
        }
        // The 9s show that every component, w included, is overwritten.
        Vector a{9, 9, 9, 9};
        Vector b{9, 9, 9, 9};
        Particle::CornerAxes(particle, pass, a, b);
        const std::string name = c.name;
        ExpectNear(a, c.a.x, c.a.y, c.a.z, name);
        EXPECT_EQ(a.w, 1.0f) << name;
        ExpectNear(b, c.b.x, c.b.y, c.b.z, name);
        EXPECT_EQ(b.w, 1.0f) << name;
    }
}

TEST(ParticleWriterTest, RollZeroSizeOneGivesTheDiamondWithFullTextureCoordinates)
{
    Record record;
    for (const Writer writer : {Particle::WriteVertices_Straight, Particle::WriteVertices_Premultiplied}) {
        Scene scene;
        // Size is parentScale.x × scale.x = 2 × 0.5 = 1, so the half-diagonals have length 1 and
        // their components are ±0.7071.
        scene.parentScale.x = 2.0f;
        scene.prims[0].scale.x = 0.5f;
        Output out(24, 1);
        scene.Write(writer, *record.particle, out);
        const float h = 0.70710677f;
        // Vertices run P+A, P+B, P-A, P-B, P+A, P-A, which makes two triangles over the square.
        const float expected[6][2] = {{-h, h}, {-h, -h}, {h, -h}, {h, h}, {-h, h}, {h, -h}};
        const float uv[6][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}, {1, 1}};
        for (int v = 0; v < 6; ++v) {
            ExpectNear(out.Position(v), expected[v][0], expected[v][1], 0.0f, "vertex " + std::to_string(v));
            EXPECT_EQ(out.Float(v, 16), uv[v][0]) << v;
            EXPECT_EQ(out.Float(v, 20), uv[v][1]) << v;
        }
        // The first byte after six vertices of 24 bytes still holds the guard.
        EXPECT_EQ(out.bytes[6 * 24], kGuard);
    }
}

// Two particles rolled 0 and 1, both displaced by a world offset (10, 0, 0): which roll each
// uses and whether the offset moves it, by layoutFlags and vertex format.
TEST(ParticleWriterTest, LayoutFlagsPickTheRollAndTheOffset)
{
    struct Case {
        std::uint32_t layoutFlags;
        std::int32_t vertexFormat;
        bool sharedRoll, offsetAdded;
    };
    // Flags 4 and 5 share one roll and flags 1 and 5 drop the offset; flag 20 acts like 0, and
    // format 5 ignores both rules.
    const Case cases[] = {
        {0, 1, false, true}, {1, 1, false, false}, {4, 1, true, true}, {5, 1, true, false}, {20, 1, false, true},
        {4, 0, true, true},  {5, 0, true, false},  {1, 5, false, true}, {5, 5, false, true},
    };
    Record record;
    for (const Case& c : cases) {
        record.particle->layoutFlags = c.layoutFlags;
        record.particle->textureLayerMode = c.vertexFormat;
        // Formats other than 5 are given 32 bytes, so bytes 24 to 31 show whether a second layer
        // was written.
        const std::int32_t stride = c.vertexFormat == 5 ? 60 : 32;
        Scene scene(2);
        scene.prims[1].rotation.z = 1.0f;
        for (auto& p : scene.prims) {
            p.modifierOffset = Vector{10, 0, 0, 1};
        }
        Output out(stride, 2);
        scene.Write(Particle::WriteVertices_Straight, *record.particle, out);
        const std::string name = "flags " + std::to_string(c.layoutFlags) + " format " + std::to_string(c.vertexFormat);
        const double roll = c.sharedRoll ? 0.0 : 1.0;
        // Vertex 6 is the second particle's P + A. With an identity camera A = (sin θ, cos θ, 0),
        // where the roll is 0 when it is shared and the particle's own 1 otherwise.
        const double theta = -roll - static_cast<double>(0.7853982f);
        const float x = (c.offsetAdded ? 10.0f : 0.0f) + static_cast<float>(std::sin(theta));
        const float y = static_cast<float>(std::cos(theta));
        ExpectNear(out.Position(6), x, y, 0.0f, name);
        ExpectNear(out.Position(0), (c.offsetAdded ? 10.0f : 0.0f) - 0.70710677f, 0.70710677f, 0.0f, name);
        // Format 0 has one layer: nothing at byte 24; format 5 writes its frame there.
        if (c.vertexFormat == 0) {
            EXPECT_EQ(out.Byte(0, 24), kGuard) << name;
        }
    }
}

TEST(ParticleWriterTest, FormatFiveWritesTheCameraFrameInEveryVertex)
{
    Record record;
    record.particle->textureLayerMode = 5;
    // With an identity camera and roll 0 the frame is -row 1, -(-row 0) and -row 2, that is (0,
    // -1, 0), (1, 0, 0) and (0, 0, -1).
    record.particle->textureLayer[1].uvMode = 1;  // never called
    Scene scene;
    Output out(60, 1);
    scene.Write(Particle::WriteVertices_Premultiplied, *record.particle, out);
    for (int v = 0; v < 6; ++v) {
        const std::string name = "vertex " + std::to_string(v);
        EXPECT_EQ(out.Float(v, 24), 0.0f) << name;
        EXPECT_EQ(out.Float(v, 28), -1.0f) << name;
        EXPECT_EQ(out.Float(v, 32), 0.0f) << name;
        EXPECT_EQ(out.Float(v, 36), 1.0f) << name;
        EXPECT_EQ(out.Float(v, 40), 0.0f) << name;
        EXPECT_EQ(out.Float(v, 44), 0.0f) << name;
        EXPECT_EQ(out.Float(v, 48), 0.0f) << name;
        EXPECT_EQ(out.Float(v, 52), 0.0f) << name;
        EXPECT_EQ(out.Float(v, 56), -1.0f) << name;
    }
}

TEST(ParticleWriterTest, ColourBytes)
{
    struct Case {
        const char* name;
        bool premultipliedWriter;
        std::int32_t blendMode;
        float colorFactor;
        std::int32_t alphaRule;
        float alphaFactor;
        Vector parent;
        std::uint8_t b, g, r, a;
    };
    const Vector white{1, 1, 1, 1};
    // Colour is (1, 0.5, 0.25, 0.5) and every channel is truncated after ×255: 0.5 gives 127 and
    // 0.25 gives 63. Premultiplying by alpha under blend 4 or 5 gives 127, 63 and 31.
    const Case cases[] = {
        {"straight", false, 4, 0, 0, 0, white, 63, 127, 255, 127},
        {"premultiplied, blend 1", true, 1, 0, 0, 0, white, 63, 127, 255, 127},
        {"premultiplied, blend 4", true, 4, 0, 0, 0, white, 31, 63, 127, 127},
        {"premultiplied, blend 5", true, 5, 0, 0, 0, white, 31, 63, 127, 127},
        {"colour from the parent alone", false, 0, 1, 0, 0, {0.5f, 0.25f, 0, 1}, 0, 63, 127, 127},
        {"parent red 1.5 wraps", false, 0, 1, 0, 0, {1.5f, 0, 0, 1}, 0, 0, 126, 127},
        {"alpha rule 1 without factor: own alpha", false, 0, 0, 1, 0, {1, 1, 1, 0.25f}, 63, 127, 255, 127},
        {"alpha rule 1 with factor", false, 0, 0, 1, 1, {1, 1, 1, 0.5f}, 63, 127, 255, 63},
        {"blending alpha rule", false, 0, 0, 0, 1, {1, 1, 1, 0.25f}, 63, 127, 255, 63},
    };
    Record record;
    for (const Case& c : cases) {
        record.particle->blendMode = c.blendMode;
        record.particle->colorFactor = c.colorFactor;
        record.particle->alphaRule = c.alphaRule;
        record.particle->alphaFactor = c.alphaFactor;
        Scene scene;
        scene.prims[0].colour = Vector{1, 0.5f, 0.25f, 0.5f};
        scene.parentColour = c.parent;
        Output out(24, 1);
        scene.Write(c.premultipliedWriter ? Particle::WriteVertices_Premultiplied : Particle::WriteVertices_Straight,
                    *record.particle, out);
        for (int v = 0; v < 6; ++v) {
            EXPECT_EQ(out.Byte(v, 12), c.b) << c.name << " vertex " << v;
            EXPECT_EQ(out.Byte(v, 13), c.g) << c.name << " vertex " << v;
            EXPECT_EQ(out.Byte(v, 14), c.r) << c.name << " vertex " << v;
            EXPECT_EQ(out.Byte(v, 15), c.a) << c.name << " vertex " << v;
        }
    }
}

TEST(ParticleWriterTest, KeptCoordinatesAreCopiedToVerticesFourAndFive)
{
    Record record;
    // uvMode 0 leaves layer-0 coordinates as they are in the buffer; the test pre-writes u = v +
    // 0.5 in vertices 0 to 3.
    record.particle->textureLayer[0].uvMode = 0;
    Scene scene;
    Output out(24, 1);
    for (int v = 0; v < 4; ++v) {
        const float u = static_cast<float>(v) + 0.5f;
        std::memcpy(out.bytes.data() + v * 24 + 16, &u, 4);
    }
    scene.Write(Particle::WriteVertices_Straight, *record.particle, out);
    EXPECT_EQ(out.Float(1, 16), 1.5f);
    // Vertices 4 and 5 repeat vertices 0 and 2, so they get 0.5 and 2.5 copied. Byte 20 of vertex
    // 3 was never pre-written, so it still holds the guard.
    EXPECT_EQ(out.Float(4, 16), 0.5f);
    EXPECT_EQ(out.Float(5, 16), 2.5f);
    EXPECT_EQ(out.Byte(3, 20), kGuard);
}

// Seeded property: with orthonormal camera rows every corner lies at the particle's size from
// its centre, in the plane of rows 0 and 1, and a positive roll turns the square from row 0
// toward row 1.
TEST(ParticleWriterTest, CornersLieInTheCameraPlaneAtTheParticlesSize)
{
    Record record;
    std::mt19937 random(17);
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f);
    for (int trial = 0; trial < 200; ++trial) {
        DrawInfo pass;
        // Euler rotations give orthonormal camera rows, which is what the length and plane checks
        // rely on.
        math::Matrix::RotateEulerXYZ(Vector{angle(random), angle(random), angle(random), 1}, pass.cameraMatrix);
        Scene scene;
        scene.prims[0].rotation.z = angle(random);
        scene.prims[0].scale.x = 3.0f;
        Output out(24, 1);
        scene.Write(Particle::WriteVertices_Straight, *record.particle, out, pass);
        const math::Matrix& C = pass.cameraMatrix;
        // Camera row 2 is the plane's normal; a zero dot product puts a corner in the plane of
        // rows 0 and 1.
        const Vector n{C.At(2, 0), C.At(2, 1), C.At(2, 2), 0};
        for (int v = 0; v < 4; ++v) {
            const Vector p = out.Position(v);
            EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 3.0f, 1e-4f) << trial;
            EXPECT_NEAR(p.x * n.x + p.y * n.y + p.z * n.z, 0.0f, 1e-4f) << trial;
        }
        // Vertex 0 in camera coordinates sits at angle pi/2 + pi/4 + roll from row 0.
        const Vector p0 = out.Position(0);
        const float u = p0.x * C.At(0, 0) + p0.y * C.At(0, 1) + p0.z * C.At(0, 2);
        const float w = p0.x * C.At(1, 0) + p0.y * C.At(1, 1) + p0.z * C.At(1, 2);
        // From A = sin θ × row 0 + cos θ × row 1 with θ = -roll - π/4: sin(θ) = cos(3π/4 + roll)
        // and cos(θ) = sin(3π/4 + roll).
        const double expected = 0.75 * M_PI + scene.prims[0].rotation.z;
        EXPECT_NEAR(u, 3.0 * std::cos(expected), 1e-4) << trial;
        EXPECT_NEAR(w, 3.0 * std::sin(expected), 1e-4) << trial;
    }
}

// The six vertices of one particle by the writers' formula, taken for that particle alone:
// half-diagonals from its own roll (or the shared axes), the centre through its parent plus
// the offset where the layout adds it, the colour rule, full-texture coordinates per layer and
// the tangent frame of format 5.
std::vector<std::uint8_t> ExpectedVertices(const prim::particle::Primitive& p, const Vector* sharedAxes,
                                           bool addsOffset, const res::Particle& res, const DrawInfo& pass,
                                           const Vector& parentColour, bool premultiply, std::int32_t stride)
{
    const math::Matrix& C = pass.cameraMatrix;
    // Only the x components of the two scales set the size.
    const float size = p.parentScale->x * p.scale.x;
    Vector A, B;
    // Shared axes are scaled by this particle's size, and their w is replaced by 0.
    if (sharedAxes) {
        A = Vector{size * sharedAxes[0].x, size * sharedAxes[0].y, size * sharedAxes[0].z, 0};
        B = Vector{size * sharedAxes[1].x, size * sharedAxes[1].y, size * sharedAxes[1].z, 0};
    } else {
        float s, c;
        math::extended::SinCos(-p.rotation.z - 0.7853982f, s, c);
        const float ss = size * s, sc = size * c, snc = size * -c;
        for (int j = 0; j < 3; ++j) {
            (&A.x)[j] = ss * C.At(0, j) + sc * C.At(1, j);
            (&B.x)[j] = snc * C.At(0, j) + ss * C.At(1, j);
        }
    }
    const math::Matrix& M = *p.parentMatrix;
    const Vector& q = p.position;
    float P[3];
    for (int j = 0; j < 3; ++j) {
        // Treats the position as a row vector times the parent matrix, whose rows start at m[0],
        // m[4], m[8] and m[12]; w multiplies the translation row.
        P[j] = q.x * M.m[j] + q.y * M.m[4 + j] + q.z * M.m[8 + j] + q.w * M.m[12 + j];
        if (addsOffset) {
            P[j] += (&p.modifierOffset.x)[j];
        }
    }
    // The colour goes through Quad::ColourRule and is packed into the four bytes stored at offset
    // 12.
    const Quad::ColourRule colourOf(parentColour, res.colorFactor, res.alphaRule, res.alphaFactor, premultiply);
    const std::uint32_t colour = colourOf(p.colour);
    const float sign[6] = {1, 1, -1, -1, 1, -1};
    const bool diagonalA[6] = {true, false, true, false, true, true};
    const float uv[6][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}, {1, 1}};
    // Starts from the guard byte, so bytes that no layer writes must also still be guard in the
    // writer's output.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(6 * stride), kGuard);
    for (int v = 0; v < 6; ++v) {
        std::uint8_t* at = bytes.data() + v * stride;
        const Vector& D = diagonalA[v] ? A : B;
        for (int j = 0; j < 3; ++j) {
            const float x = sign[v] > 0 ? P[j] + (&D.x)[j] : P[j] - (&D.x)[j];
            std::memcpy(at + 4 * j, &x, 4);
        }
        std::memcpy(at + 12, &colour, 4);
        std::memcpy(at + 16, uv[v], 8);
        if (res.textureLayerMode == 5) {
            float s2, c2;
            math::SinCos(p.rotation.z, s2, c2);
            float frame[9];
            for (int j = 0; j < 3; ++j) {
                // The frame is the roll-turned camera rows 0 and 1 and camera row 2, each negated.
                frame[j] = -(s2 * C.At(0, j) + c2 * C.At(1, j) + 0.0f * C.At(2, j));
                frame[3 + j] = -(-c2 * C.At(0, j) + s2 * C.At(1, j) + 0.0f * C.At(2, j));
                frame[6 + j] = -C.At(2, j);
            }
            std::memcpy(at + 24, frame, 36);
        } else if (res.textureLayerMode != 0) {
            std::memcpy(at + 24, uv[v], 8);
        }
    }
    return bytes;
}

// Many particles (several of the writers' blocks and a partial one) with their own rolls,
// sizes, parents, offsets and colours, listed out of order: every writer loop gives each
// particle the bytes it would get written alone.
TEST(ParticleWriterTest, EveryParticleOfALongListGetsItsOwnVertices)
{
    struct Case {
        std::uint32_t layoutFlags;
        std::int32_t vertexFormat;
        bool premultipliedWriter;
        std::int32_t blendMode;
        float colorFactor;
    };
    const Case cases[] = {
        {0, 0, false, 0, 0},    {1, 0, false, 0, 0}, {4, 0, false, 0, 0}, {5, 0, false, 0, 0},
        {0, 2, false, 0, 0},    {4, 3, false, 0, 0}, {0, 5, false, 0, 0}, {0, 0, true, 4, 0},
        {1, 1, true, 5, 0.25f}, {0, 0, false, 0, 0.5f},
    };
    Record record;
    std::mt19937 random(23);
    std::uniform_real_distribution<float> any(-40.0f, 40.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const Case& c : cases) {
        res::Particle& res = *record.particle;
        res.layoutFlags = c.layoutFlags;
        res.textureLayerMode = c.vertexFormat;
        res.blendMode = c.blendMode;
        res.colorFactor = c.colorFactor;
        // Format 0 takes 24 bytes, formats 1 to 4 take 32 and format 5 takes 60.
        const std::int32_t stride = c.vertexFormat == 5 ? 60 : c.vertexFormat == 0 ? 24 : 32;
        const int count = 75;
        Scene scene(count);
        // Three parents are shared round-robin by index, so neighbouring particles differ in
        // matrix and scale.
        math::Matrix parents[3];
        Vector parentScales[3];
        for (int k = 0; k < 3; ++k) {
            math::Matrix::RotateEulerXYZ(Vector{unit(random), unit(random), unit(random), 1}, parents[k]);
            math::Matrix::SetTranslationRow(parents[k], any(random), any(random), any(random));
            parentScales[k] = Vector{0.5f + unit(random), 1, 1, 1};
        }
        scene.parentColour = Vector{unit(random), unit(random), unit(random), 1};
        for (int i = 0; i < count; ++i) {
            prim::particle::Primitive& p = scene.prims[static_cast<std::size_t>(i)];
            p.parentMatrix = &parents[i % 3];
            p.parentScale = &parentScales[i % 3];
            p.position = Vector{any(random), any(random), any(random), 1};
            p.rotation.z = any(random);
            p.scale.x = 0.1f + unit(random);
            p.modifierOffset = Vector{any(random), any(random), any(random), 1};
            p.colour = Vector{unit(random), unit(random), unit(random), unit(random)};
        }
        // Shuffling and dropping four entries means output block k belongs to live[k], not to
        // primitive k, and four primitives are not drawn.
        std::shuffle(scene.live.begin(), scene.live.end(), random);
        scene.live.resize(static_cast<std::size_t>(count - 4));
        DrawInfo pass;
        math::Matrix::RotateEulerXYZ(Vector{any(random), any(random), any(random), 1}, pass.cameraMatrix);
        Output out(stride, count);
        scene.Write(c.premultipliedWriter ? Particle::WriteVertices_Premultiplied : Particle::WriteVertices_Straight,
                    res, out, pass);

        const bool format5 = c.vertexFormat == 5;
        // These repeat the rules of the layout-flag test: flags compare as whole values, and
        // format 5 neither shares the roll nor drops the offset.
        const bool shared = !format5 && (c.layoutFlags == 4 || c.layoutFlags == 5);
        const bool addsOffset = format5 || (c.layoutFlags != 1 && c.layoutFlags != 5);
        Vector axes[2];
        // Shared axes come from the first listed particle.
        Particle::CornerAxes(scene.prims[static_cast<std::size_t>(scene.live[0])], pass, axes[0], axes[1]);
        // Only the premultiplied writer under blend 4 or 5 premultiplies.
        const bool premultiply = c.premultipliedWriter && (c.blendMode == 4 || c.blendMode == 5);
        const std::string name = "flags " + std::to_string(c.layoutFlags) + " format " + std::to_string(c.vertexFormat) +
                                 (c.premultipliedWriter ? " premultiplied" : " straight");
        for (std::size_t k = 0; k < scene.live.size(); ++k) {
            const std::vector<std::uint8_t> expected =
                ExpectedVertices(scene.prims[static_cast<std::size_t>(scene.live[k])], shared ? axes : nullptr,
                                 addsOffset, res, pass, scene.parentColour, premultiply, stride);
            const std::size_t at = k * expected.size();
            // Bytes a layer does not cover keep the guard on both sides.
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.bytes.begin() + static_cast<std::ptrdiff_t>(at)))
                << name << ", listed particle " << k;
        }
        // The byte right after the last listed particle's vertices must still be the guard.
        EXPECT_EQ(out.bytes[scene.live.size() * 6 * static_cast<std::size_t>(stride)], kGuard) << name;
    }
}

// An emitter without modifier state says so in the writer context: every offset is then
// (0, 0, 0, 1), and the writers draw as with that offset without reading the field.
TEST(ParticleWriterTest, WithoutModifierStateTheOffsetFieldIsNotRead)
{
    struct Case {
        std::uint32_t layoutFlags;
        std::int32_t vertexFormat;
    };
    const Case cases[] = {{0, 0}, {4, 0}, {1, 0}, {0, 5}};
    Record record;
    for (const Case& c : cases) {
        record.particle->layoutFlags = c.layoutFlags;
        record.particle->textureLayerMode = c.vertexFormat;
        const std::int32_t stride = c.vertexFormat == 5 ? 60 : 24;
        std::vector<std::uint8_t> written[2];
        for (const bool read : {true, false}) {
            Scene scene(2);
            scene.prims[1].rotation.z = 1.0f;
            for (auto& p : scene.prims) {
                p.position = Vector{1, -2, 3, 1};
                // With reading off, the field holds NaN and w = 0, so any read of it would change
                // the bytes.
                p.modifierOffset = read ? Vector{0, 0, 0, 1} : Vector{NAN, 5, -7, 0};
            }
            scene.params.modifierOffsets = read;
            Output out(stride, 2);
            scene.Write(Particle::WriteVertices_Straight, *record.particle, out);
            written[read ? 0 : 1] = out.bytes;
        }
        EXPECT_EQ(written[0], written[1]) << "flags " << c.layoutFlags << " format " << c.vertexFormat;
    }
}

TEST(ParticleWriterTest, DispatchPicksTheFamilyAndRecordsPositionsOnlyWithACollisionChild)
{
    Record record;
    record.particle->blendMode = 4;
    for (const std::uint8_t flag : {0, 1, 2, 255}) {
        for (const bool collision : {false, true}) {
            record.particle->hasCollisionChild = collision;
            Scene scene;
            scene.prims[0].colour = Vector{1, 0.5f, 0.25f, 0.5f};
            scene.prims[0].position = Vector{1, 2, 3, 1};
            scene.prims[0].modifierOffset = Vector{0, 0, 4, 1};
            Output out(24, 1);
            // The dispatcher takes the output first and the stride before the primitives, an order
            // unlike the Writer signature.
            Particle::WriteVertices(out.Out(), scene.params, 24, scene.prims.data(), 1, scene.live.data(), DrawInfo(),
                                    *record.particle, flag);
            // With blend 4 only flag 1 takes the premultiplied path, which halves red to 127;
            // flags 0, 2 and 255 give 255.
            EXPECT_EQ(out.Byte(0, 14), flag == 1 ? 127 : 255) << int{flag};
            const Vector& w = scene.prims[0].previousWorldPosition;
            EXPECT_EQ(w.x, collision ? 1.0f : 0.0f);
            EXPECT_EQ(w.y, collision ? 2.0f : 0.0f);
            // A collision child records position plus offset: z is 3 + 4 = 7; without one the
            // position stays at the scene's origin.
            EXPECT_EQ(w.z, collision ? 7.0f : 0.0f);
            EXPECT_EQ(w.w, 1.0f);
        }
    }
}

TEST(ParticleWriterTest, NothingIsWrittenForNoPrimitives)
{
    Record record;
    Scene scene;
    Output out(24, 1);
    // Clearing live makes count 0, so the first output byte must keep the guard.
    scene.live.clear();
    scene.Write(Particle::WriteVertices_Straight, *record.particle, out);
    EXPECT_EQ(out.Byte(0, 0), kGuard);
}

}  // namespace
}  // namespace pfx::draw
