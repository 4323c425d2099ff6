/*
 * Tests the quad vertex writer and the depth sort by writing primitives from the shared Scene,
 * Record and Output fixtures into guarded byte buffers, then reading positions, colour bytes and
 * frame floats back at fixed offsets. Each primitive becomes six vertices, the fifth and sixth
 * repeating the first and third, and the guard bytes after them show the writer stopped on time.
 * Some tests call the mode-0 straight writer directly; others go through the WriteVertices
 * dispatch, which picks a writer by orientation mode and flag and may update each primitive's
 * movement history. The last test checks that sort depths reorder the live list and that draw
 * entries follow that order.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <cstring>
#include <memory>
#include <vector>

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/instance/DepthSort.h"
#include "effect/writers/QuadFrame.h"
#include "effect/writers/QuadWriter.h"
#include "tests/effect/writers/QuadFixture.h"

namespace pfx::draw {
namespace {

using namespace quadtest;


// Draws every primitive of the scene, in index order, through the mode-0 straight writer rather
// than the dispatch, so the tests see that writer's output alone.
void Write(Scene& scene, const res::Quad& quad, Output& out, const DrawInfo& info = DrawInfo(),
           const math::Vector& parentColour = math::Vector{1, 1, 1, 1})
{
    // The live list is the identity, 0 to n-1, so primitive i lands in the i-th block of six
    // vertices.
    std::vector<std::int32_t> live(scene.prims.size());
    for (std::size_t i = 0; i < live.size(); ++i) {
        live[i] = static_cast<std::int32_t>(i);
    }
    QuadDrawParams params;
    // The writer reads the parent colour through this pointer; it points at the argument, which
    // lives until the call returns.
    params.parentColor = &parentColour;
    Quad::WriteVertices_Mode0_Straight(scene.prims.data(), live.data(), out.stride, static_cast<std::int32_t>(live.size()),
                                       info, params, quad, out.Out());
}

// Compares only x, y and z within 1e-5 and tags each failure with the case name and vertex, so w
// is never checked.
void ExpectNear(const math::Vector& a, float x, float y, float z, const char* name, int vertex)
{
    EXPECT_NEAR(a.x, x, 1e-5f) << name << " vertex " << vertex;
    EXPECT_NEAR(a.y, y, 1e-5f) << name << " vertex " << vertex;
    EXPECT_NEAR(a.z, z, 1e-5f) << name << " vertex " << vertex;
}

TEST(QuadWriterTest, CornerLayoutsAndPivots)
{
    // One layout case: the flags and pivot set on the record, the offset put on the primitive, and
    // whether corners 2 and 3 are moved away to show that a layout does not read them.
    struct Case {
        const char* name;
        std::uint32_t layoutFlags;
        math::Vector pivot;
        math::Vector worldOffset;
        bool moveCorner2;
        // Expected corner 0 and corner 3 (vertex 0 and vertex 2).
        float c0[3], c3[3];
    };
    // Traced cases: with no pivot corner 0 is (-1, 1, 0); pivot x 1 moves it to (0, 1, 0); flags 2
    // add the offset x 5, giving (4, 1, 0); flags 1 and 9 drop the offset; under flags 8 and 24
    // vertex 2 stays at (1, -1, 0) although corners 2 and 3 were moved to y -9; pivot x 3 moves
    // corner 0 from -1 to 2 under flags 17 and 24 but not under flags 8.
    const Case cases[] = {
        {"no pivot", 0, {0, 0, 0, 1}, {0, 0, 0, 1}, false, {-1, 1, 0}, {1, -1, 0}},
        {"pivot w 2 adds nothing", 0, {0, 0, 0, 2}, {0, 0, 0, 1}, false, {-1, 1, 0}, {1, -1, 0}},
        {"pivot x 1 shifts every corner", 0, {1, 0, 0, 1}, {0, 0, 0, 1}, false, {0, 1, 0}, {2, -1, 0}},
        {"layout other moves with the offset", 2, {0, 0, 0, 1}, {5, 0, 0, 1}, false, {4, 1, 0}, {6, -1, 0}},
        {"layout 1 ignores the offset", 1, {0, 0, 0, 1}, {5, 0, 0, 1}, false, {-1, 1, 0}, {1, -1, 0}},
        {"flags 17 are layout 1", 17, {3, 0, 0, 1}, {5, 0, 0, 1}, false, {2, 1, 0}, {4, -1, 0}},
        {"layout 8 mirrors corners 0 and 1", 8, {3, 0, 0, 1}, {0, 0, 0, 1}, true, {-1, 1, 0}, {1, -1, 0}},
        {"flags 24: layout 8 with its pivot", 24, {3, 0, 0, 1}, {0, 0, 0, 1}, true, {2, 1, 0}, {4, -1, 0}},
        {"layout 9 ignores the offset", 9, {0, 0, 0, 1}, {5, 0, 0, 1}, true, {-1, 1, 0}, {1, -1, 0}},
    };
    for (const Case& c : cases) {
        Record record;
        record.quad->layoutFlags = c.layoutFlags;
        record.quad->pivot = c.pivot;
        Scene scene;
        scene.prims[0].modifierOffset = c.worldOffset;
        if (c.moveCorner2) {
            scene.prims[0].corners[2] = math::Vector{-9, -9, 0, 1};
            scene.prims[0].corners[3] = math::Vector{9, -9, 0, 1};
        }
        // A 24-byte stride for one primitive; the loop below relies on the bytes past the six
        // vertices starting as kGuard.
        Output out(24, 1);
        Write(scene, *record.quad, out);
        ExpectNear(out.Position(0), c.c0[0], c.c0[1], c.c0[2], c.name, 0);
        ExpectNear(out.Position(2), c.c3[0], c.c3[1], c.c3[2], c.name, 2);
        // The quad is two triangles sharing the diagonal from vertex 0 to vertex 2, so vertex 4
        // must repeat vertex 0 and vertex 5 repeat vertex 2 byte for byte.
        EXPECT_EQ(std::memcmp(out.bytes.data(), out.bytes.data() + 4 * 24, 24), 0) << c.name << ": vertex 4 = 0";
        EXPECT_EQ(std::memcmp(out.bytes.data() + 2 * 24, out.bytes.data() + 5 * 24, 24), 0) << c.name << ": 5 = 2";
        // ASSERT stops the test at the first overwritten guard byte instead of reporting every
        // one.
        for (std::size_t i = 6 * 24; i < out.bytes.size(); ++i) {
            ASSERT_EQ(out.bytes[i], kGuard) << c.name << " wrote past its quads at " << i;
        }
    }
}

TEST(QuadWriterTest, ColourBytesWrapWithoutClamping)
{
    struct Case {
        float red;
        std::uint8_t byte;
    };
    // A colour byte is the channel times 255, truncated and wrapped rather than clamped: 0.5 gives
    // 127.5 and so 127; 2.0 gives 510, which wraps to 254.
    for (const Case& c : {Case{1.0f, 255}, Case{0.5f, 127}, Case{2.0f, 254}}) {
        Record record;
        Scene scene;
        scene.prims[0].cornerColour[0] = math::Vector{c.red, 0, 0, 1};
        Output out(24, 1);
        Write(scene, *record.quad, out);
        // Colour sits at bytes 12 to 15 of each vertex in blue, green, red, alpha order, so red is
        // byte 14 and blue byte 12.
        EXPECT_EQ(out.Byte(0, 14), c.byte) << c.red;
        EXPECT_EQ(out.Byte(0, 12), 0);
        EXPECT_EQ(out.Byte(0, 15), 255);
    }
    // The alpha rules: multiplying with factor 0 keeps the corner alpha; blending by 0.5.
    Record record;
    // Alpha rule 1 with factor 0 and a parent alpha of 0 leaves the corner alpha 0.5, written as
    // 127.
    record.quad->alphaRule = 1;
    record.quad->alphaFactor = 0.0f;
    Scene scene;
    scene.prims[0].cornerColour[0] = math::Vector{1, 1, 1, 0.5f};
    Output out(24, 1);
    Write(scene, *record.quad, out, DrawInfo(), math::Vector{1, 1, 1, 0.0f});
    EXPECT_EQ(out.Byte(0, 15), 127);
    // The same record, scene and buffer are reused, so this write overwrites the first; the
    // expected 63 is 0.25 × 255 = 63.75 truncated.
    record.quad->alphaRule = 0;
    record.quad->alphaFactor = 0.5f;
    Write(scene, *record.quad, out, DrawInfo(), math::Vector{1, 1, 1, 0.0f});
    EXPECT_EQ(out.Byte(0, 15), 63);
}

// The four bytes packed at once are each channel's truncated byte, as the one-channel rule
// gives it: wraps above 1 and below 0, 0 for NaN, infinities and values past the 32-bit range.
TEST(QuadWriterTest, PackedColourBytesAreEachChannelsByte)
{
    const float kInf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f, -0.0f, 1.0f, 0.5f, 2.0f, 256.0f / 255.0f, -1.0f / 255.0f, -0.5f, 1e-40f,
                            8421504.0f, 8421505.0f, -8421504.0f, -8421505.0f, 1e10f, -1e10f, kInf, -kInf,
                            std::numeric_limits<float>::quiet_NaN(), 0.99999994f, 1.0039216f};
    // Packs the one-channel ColourByte results with blue in the low byte, then green, red, and
    // alpha in the top byte; premultiplying scales only red, green and blue by w.
    const auto expected = [](const math::Vector& c, bool premultiply) {
        const float r = premultiply ? c.x * c.w : c.x;
        const float g = premultiply ? c.y * c.w : c.y;
        const float b = premultiply ? c.z * c.w : c.z;
        return static_cast<std::uint32_t>(Quad::ColourByte(b)) | static_cast<std::uint32_t>(Quad::ColourByte(g)) << 8 |
               static_cast<std::uint32_t>(Quad::ColourByte(r)) << 16 |
               static_cast<std::uint32_t>(Quad::ColourByte(c.w)) << 24;
    };
    // Both packing members are checked for each colour; ASSERT_EQ inside the lambda returns only
    // from the lambda, so later colours are still checked.
    const auto check = [&](const math::Vector& c) {
        for (const bool premultiply : {false, true}) {
            ASSERT_EQ(Quad::PackColour(c, premultiply), expected(c, premultiply))
                << c.x << ' ' << c.y << ' ' << c.z << ' ' << c.w << (premultiply ? " premultiplied" : "");
        }
    };
    // Every pair of listed values appears in x and y, and again in y and z, with the remaining
    // channels drawn from index mixes so alphas vary.
    const std::size_t n = std::size(values);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < n; ++k) {
            check(math::Vector{values[i], values[k], values[(i + k) % n], values[(i * 7 + k) % n]});
            check(math::Vector{values[(i + 3) % n], values[i], values[k], values[(k * 5 + i) % n]});
        }
    }
    // A fixed seed keeps the random colours the same on every run.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> near(-2.0f, 2.0f);
    for (int i = 0; i < 20000; ++i) {
        check(math::Vector{near(random), near(random), near(random), near(random)});
        // Random bit patterns reach NaNs, infinities, denormals and huge magnitudes that the
        // uniform range above never produces.
        check(math::Vector{std::bit_cast<float>(static_cast<std::uint32_t>(random())),
                           std::bit_cast<float>(static_cast<std::uint32_t>(random())),
                           std::bit_cast<float>(static_cast<std::uint32_t>(random())),
                           std::bit_cast<float>(static_cast<std::uint32_t>(random()))});
    }
}

TEST(QuadWriterTest, RotationAndTheTangentFrame)
{
    Record record;
    record.quad->textureLayerMode = 5;
    record.quad->textureLayer[1].uvMode = 1;  // never called under format 5
    Scene scene;
    scene.prims[0].rotation.z = 1.5707964f;
    scene.prims[0].scale = math::Vector{2, 3, 1, 1};
    scene.prims[0].corners[0] = math::Vector{1, 0, 0, 1};
    // A 60-byte stride: the frame floats read below sit between offsets 24 and 59 of each vertex.
    Output out(60, 1);
    Write(scene, *record.quad, out);
    // a0 = (0, sx, 0): local (1, 0, 0) lands at (0, 2, 0).
    ExpectNear(out.Position(0), 0, 2, 0, "theta pi/2", 0);
    // All six vertices carry the same frame: offsets 24 and 28 read -1 and 0, and the binormal y
    // at 40 and the normal z at 56 read -1.
    for (int v = 0; v < 6; ++v) {
        EXPECT_NEAR(out.Float(v, 24), -1.0f, 1e-6f);
        EXPECT_NEAR(out.Float(v, 28), 0.0f, 1e-6f);
        EXPECT_NEAR(out.Float(v, 40), -1.0f, 1e-6f) << "binormal y";
        EXPECT_NEAR(out.Float(v, 56), -1.0f, 1e-6f) << "normal z";
    }
}

TEST(QuadWriterTest, StridesCountsAndEmptyModes)
{
    Record record;
    record.quad->textureLayerMode = 1;
    record.quad->textureLayer[1].uvMode = 4;
    Scene scene(3);
    // Three primitives at stride 32 fill 3 × 6 × 32 = 576 bytes, so byte 575 is the last byte of
    // the last vertex and byte 576 the first guard byte.
    Output out(32, 3);
    Write(scene, *record.quad, out);
    // 0x3F is the top byte of the little-endian float 1.0, whose bits are 0x3F800000.
    EXPECT_EQ(out.bytes[575], 0x3F) << "the last vertex's layer-1 v is 1.0";
    EXPECT_EQ(out.bytes[576], kGuard);
    // Vertex 6 is the first vertex of the second primitive, at 6 × 32 = 192.
    EXPECT_EQ(out.Float(6, 16), 0.0f) << "the second primitive starts at byte 192";

    Output none(32, 0);
    QuadDrawParams params;
    // A count of zero with a null live list: the writer must read no index and write nothing,
    // leaving every guard byte.
    Quad::WriteVertices_Mode0_Straight(scene.prims.data(), nullptr, 32, 0, DrawInfo(), params, *record.quad, none.Out());
    for (const std::uint8_t b : none.bytes) {
        ASSERT_EQ(b, kGuard);
    }
    // An orientation mode without a writer fills its space with zero-area, alpha-0 quads.
    record.quad->orientationMode = 9;
    Output empty(32, 2);
    std::vector<std::int32_t> live{0, 1};
    Quad::WriteVertices(empty.Out(), params, 32, scene.prims.data(), 2, live.data(), DrawInfo(), *record.quad, 0);
    for (std::size_t i = 0; i < 2 * 6 * 32; ++i) {
        ASSERT_EQ(empty.bytes[i], 0);
    }
    // The zeroed span is exactly two primitives of six vertices; the byte after it still holds the
    // guard.
    EXPECT_EQ(empty.bytes[2 * 6 * 32], kGuard);
}

TEST(QuadWriterTest, MovementIsRecordedForDirectionModes)
{
    Record record;
    record.quad->orientationMode = 4;
    Scene scene;
    scene.prims[0].position = math::Vector{2, 0, 0, 1};
    std::vector<std::int32_t> live{0};
    QuadDrawParams params;
    Output out(24, 1);
    Quad::WriteVertices(out.Out(), params, 24, scene.prims.data(), 1, live.data(), DrawInfo(), *record.quad, 0);
    // The previous position starts at the origin, so moving to x 2 gives a delta of 2 and stores 2
    // as the new previous position.
    EXPECT_EQ(scene.prims[0].motionDelta.x, 2.0f);
    EXPECT_EQ(scene.prims[0].previousWorldPosition.x, 2.0f);
    // Unmoved: the last movement is kept.
    Quad::WriteVertices(out.Out(), params, 24, scene.prims.data(), 1, live.data(), DrawInfo(), *record.quad, 0);
    EXPECT_EQ(scene.prims[0].motionDelta.x, 2.0f);
}

// The dispatch's choices: the family by the flag (only 1 is premultiplied), and the history
// written only for modes 4 and 5 or with a collision child.
TEST(QuadWriterTest, DispatchPicksTheFamilyAndRecordsHistoryOnlyWhenRead)
{
    for (int mode = 0; mode < 6; ++mode) {
        // For each mode 0 to 5, flags 2 and 255 pick the same writer as 0 and only flag 1 differs;
        // modes 6 and -1 have no writer.
        EXPECT_EQ(Quad::WriterFor(mode, 2), Quad::WriterFor(mode, 0)) << mode;
        EXPECT_EQ(Quad::WriterFor(mode, 255), Quad::WriterFor(mode, 0)) << mode;
        EXPECT_NE(Quad::WriterFor(mode, 1), Quad::WriterFor(mode, 0)) << mode;
    }
    EXPECT_EQ(Quad::WriterFor(6, 0), nullptr);
    EXPECT_EQ(Quad::WriterFor(-1, 1), nullptr);
    struct Case {
        std::int32_t mode;
        bool collisionChild;
        bool recorded;
    };
    // History is recorded for modes 4 and 5 on their own, and for modes 0 and 3 only with a
    // collision child.
    const Case cases[] = {{0, false, false}, {1, false, false}, {2, false, false}, {3, false, false},
                          {4, false, true},  {5, false, true},  {0, true, true},   {3, true, true}};
    for (const Case& c : cases) {
        Record record;
        record.quad->orientationMode = c.mode;
        record.quad->hasCollisionChild = c.collisionChild;
        Scene scene;
        scene.prims[0].position = math::Vector{2, 3, 4, 1};
        std::vector<std::int32_t> live{0};
        QuadDrawParams params;
        Output out(24, 1);
        Quad::WriteVertices(out.Out(), params, 24, scene.prims.data(), 1, live.data(), DrawInfo(), *record.quad, 0);
        const math::Vector& previous = scene.prims[0].previousWorldPosition;
        // From a previous position of 0, a recorded write stores x 2 and a delta z of 4 - 0 = 4;
        // unrecorded cases leave both at 0.
        EXPECT_EQ(previous.x, c.recorded ? 2.0f : 0.0f) << "mode " << c.mode << " collision " << c.collisionChild;
        EXPECT_EQ(scene.prims[0].motionDelta.z, c.recorded ? 4.0f : 0.0f) << "mode " << c.mode;
    }
}

TEST(DepthSortTest, KeysSortAndEntriesFollow)
{
    Scene scene(3);
    DrawInfo pass;
    scene.prims[0].position = math::Vector{1, 2, 3, 1};
    std::vector<std::int32_t> one{0};
    // With the default camera the sort depth is the position's z, 3; after a camera translation
    // row of (0, 0, 5) the same point gets depth -2.
    ComputeSortDepth(pass, one.data(), scene.prims.data(), 1);
    EXPECT_EQ(scene.prims[0].depth, 3.0f);
    math::Matrix::SetTranslationRow(pass.cameraMatrix, 0, 0, 5);
    ComputeSortDepth(pass, one.data(), scene.prims.data(), 1);
    EXPECT_EQ(scene.prims[0].depth, -2.0f);

    // Resets the camera so each primitive's depth is again its z.
    pass = DrawInfo();
    const float keys[3] = {5, -1, 2};
    for (int i = 0; i < 3; ++i) {
        scene.prims[static_cast<std::size_t>(i)].position = math::Vector{0, 0, keys[i], 1};
    }
    std::vector<std::int32_t> live{0, 1, 2};
    ComputeSortDepth(pass, live.data(), scene.prims.data(), 3);
    // ComputeSortDepth also reorders the live list by ascending depth: keys 5, -1, 2 give indices
    // 1, 2, 0.
    EXPECT_EQ(live, (std::vector<std::int32_t>{1, 2, 0}));
    std::vector<DrawEntry> storage(3);
    DrawList list{0, 3, storage.data()};
    // Entries follow the sorted live order; vertex positions start at 100 and step by 144 per
    // primitive (100, 244, 388), and each entry carries node 7, one primitive and that primitive's
    // depth.
    AppendDrawEntries(list, scene.prims.data(), 3, live.data(), 100, 144, 7);
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(storage[0].vertexPosition, 100u);
    EXPECT_EQ(storage[1].vertexPosition, 244u);
    EXPECT_EQ(storage[2].vertexPosition, 388u);
    EXPECT_EQ(storage[0].depth, -1.0f);
    EXPECT_EQ(storage[2].depth, 5.0f);
    EXPECT_EQ(storage[1].nodeIndex, 7u);
    EXPECT_EQ(storage[1].primitiveCount, 1u);
}

}  // namespace
}  // namespace pfx::draw
