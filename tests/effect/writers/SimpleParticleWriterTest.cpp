/*
 * Tests the simple-particle point writers, which turn each listed primitive into one 20-byte
 * vertex: world x, y, z and size as floats, then the colour as blue, green, red and alpha bytes.
 * The fixture gives three primitives a shared parent matrix and scale; Write runs a writer over a
 * guarded buffer and decodes the points back. The dispatch tests build a record from an FXB file
 * to check that only flag 1 picks the premultiplied member and that a collision child makes the
 * writer store each listed primitive's world position.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effect/runtime/data/SimpleParticleRecord.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/writers/SimpleParticleWriter.h"
#include "tools/fxbfile/FxbWriter.h"

namespace pfx::draw {
namespace {

using math::Vector;
using Primitive = prim::simpleparticle::Primitive;
namespace Fxb = Fixture::Fxb;

// Fills the bytes after the vertices; any other value there means a writer overran.
constexpr std::uint8_t kGuard = 0xA5;

// One decoded vertex, in the field order of the 20 bytes the writers emit.
struct Point {
    float x, y, z, size;
    std::array<std::uint8_t, 4> bgra;
};

// Three points at 1, 2 and 3 along x of a parent that moves them by (10, 20, 30) and scales the
// size by 2; colour (1, 0.5, 0.25, 0.5).
class SimpleParticleWriterTest : public ::testing::Test {
protected:
    SimpleParticleWriterTest()
    {
        // Identity rotation with translation (10, 20, 30) in the last row.
        math::Matrix::Set(parent_, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1);
        for (int i = 0; i < 3; ++i) {
            Primitive& p = prims_[i];
            p.parentMatrix = &parent_;
            p.parentScale = &parentScale_;
            // Primitive i sits at x i + 1; the previous world position starts at (0, 0, 0, 1), so
            // a recorded write shows.
            p.position = Vector{static_cast<float>(i + 1), 0, 0, 1};
            p.modifierOffset = Vector{0, 0, 0, 1};
            p.previousWorldPosition = Vector{0, 0, 0, 1};
            p.pointSize = 0.5f;
            p.colour = Vector{1.0f, 0.5f, 0.25f, 0.5f};
        }
    }

    // Writes the listed points into a guarded buffer; the guard must survive.
    std::vector<Point> Write(void (*writer)(const Primitive*, const std::int32_t*, std::int32_t, std::uint8_t*),
                             const std::vector<std::int32_t>& live)
    {
        // Twenty bytes per listed index, duplicates included, followed by 64 guard bytes.
        const std::size_t bytes = 20 * live.size();
        std::vector<std::uint8_t> out(bytes + 64, kGuard);
        writer(prims_, live.data(), static_cast<std::int32_t>(live.size()), out.data());
        for (std::size_t i = bytes; i < out.size(); ++i) {
            EXPECT_EQ(out[i], kGuard) << "byte " << i << " past the vertices";
        }
        return Decode(out.data(), live.size());
    }

    // Copies each field from its byte offset in the i-th 20-byte vertex.
    static std::vector<Point> Decode(const std::uint8_t* at, std::size_t count)
    {
        std::vector<Point> points(count);
        for (std::size_t i = 0; i < count; ++i) {
            std::memcpy(&points[i].x, at + 20 * i, 4);
            std::memcpy(&points[i].y, at + 20 * i + 4, 4);
            std::memcpy(&points[i].z, at + 20 * i + 8, 4);
            std::memcpy(&points[i].size, at + 20 * i + 12, 4);
            std::memcpy(points[i].bgra.data(), at + 20 * i + 16, 4);
        }
        return points;
    }

    math::Matrix parent_;
    Vector parentScale_{2, 7, 7, 1};  // only x scales the size
    Primitive prims_[3];
};

TEST_F(SimpleParticleWriterTest, ColourBytesOfBothMembers)
{
    struct Case {
        const char* name;
        Vector colour;
        std::array<std::uint8_t, 4> straight, premultiplied;  // blue, green, red, alpha
    };
    // Straight bytes are channel × 255 truncated (0.25 gives 63); premultiplied bytes first scale
    // red, green and blue by alpha, so 0.25 × 0.5 gives 31 while alpha stays 127.
    const Case cases[] = {
        {"half alpha", {1.0f, 0.5f, 0.25f, 0.5f}, {63, 127, 255, 127}, {31, 63, 127, 127}},
        {"alpha 0 clears every premultiplied byte", {1.0f, 0.5f, 0.25f, 0.0f}, {63, 127, 255, 0}, {0, 0, 0, 0}},
        {"opaque", {0.2f, 0.4f, 0.6f, 1.0f}, {153, 102, 51, 255}, {153, 102, 51, 255}},
        {"no clamp: 2.0 wraps to 254", {2.0f, 0.0f, 0.0f, 1.0f}, {0, 0, 254, 255}, {0, 0, 254, 255}},
    };
    for (const Case& c : cases) {
        prims_[0].colour = c.colour;
        const Point straight = Write(SimpleParticle::WriteVertices_Straight, {0})[0];
        const Point premultiplied = Write(SimpleParticle::WriteVertices_Premultiplied, {0})[0];
        EXPECT_EQ(straight.bgra, c.straight) << c.name;
        EXPECT_EQ(premultiplied.bgra, c.premultiplied) << c.name;
    }
}

TEST_F(SimpleParticleWriterTest, PositionsSizesAndListOrder)
{
    prims_[2].modifierOffset = Vector{0.5f, -1.0f, 2.0f, 1.0f};  // always added
    for (auto* writer : {SimpleParticle::WriteVertices_Straight, SimpleParticle::WriteVertices_Premultiplied}) {
        // The list {2, 0, 2} writes three points in list order, primitive 2 twice: it lands at (3
        // + 0.5 + 10, -1 + 20, 2 + 30) = (13.5, 19, 32), primitive 0 at (11, 20, 30), and each
        // size is parent scale x 2 times 0.5.
        const std::vector<Point> points = Write(writer, {2, 0, 2});
        ASSERT_EQ(points.size(), 3u);
        const float expectedX[] = {13.5f, 11.0f, 13.5f};
        const float expectedY[] = {19.0f, 20.0f, 19.0f};
        const float expectedZ[] = {32.0f, 30.0f, 32.0f};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(points[i].x, expectedX[i]) << i;
            EXPECT_EQ(points[i].y, expectedY[i]) << i;
            EXPECT_EQ(points[i].z, expectedZ[i]) << i;
            EXPECT_EQ(points[i].size, 1.0f) << "2 x 0.5";
        }
    }
}

TEST_F(SimpleParticleWriterTest, WTakesPartInTheTransform)
{
    prims_[0].position = Vector{1, 2, 3, 0};  // a direction: the parent's translation drops out
    const Point p = Write(SimpleParticle::WriteVertices_Straight, {0})[0];
    // With w 0 only the identity rotation acts, leaving (1, 2, 3).
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, 2.0f);
    EXPECT_EQ(p.z, 3.0f);
}

TEST_F(SimpleParticleWriterTest, ACountOfZeroOrLessWritesNothing)
{
    // Zero and negative counts must leave all 64 bytes untouched for both members.
    for (const std::int32_t count : {0, -3}) {
        std::vector<std::uint8_t> out(64, kGuard);
        const std::int32_t live[1] = {0};
        SimpleParticle::WriteVertices_Straight(prims_, live, count, out.data());
        SimpleParticle::WriteVertices_Premultiplied(prims_, live, count, out.data());
        EXPECT_EQ(out, std::vector<std::uint8_t>(64, kGuard)) << count;
    }
}

// The dispatcher: the flag picks the member (only 1 premultiplies) and a collision child makes
// it record world positions.
class SimpleParticleDispatchTest : public SimpleParticleWriterTest {
protected:
    // Builds an FXB file holding one simple-particle node, with a collision node under it when
    // asked, loads it as a relocated image and reads the record at index 1.
    res::SimpleParticle Record(bool collisionChild)
    {
        Fxb::File file;
        Fxb::Node node(Fxb::kSimpleParticle);
        if (collisionChild) {
            node.Add(Fxb::Node(Fxb::kCollision));
        }
        file.root.Add(std::move(node));
        // images_ keeps each built image alive for as long as the fixture.
        images_.push_back(std::make_unique<fxsln::Image>(Fxb::Write(file).bytes));
        EXPECT_TRUE(images_.back()->Relocate());
        const fxsln::Image& image = *images_.back();
        return res::SimpleParticle(image, image.Records()[1]);
    }

    std::vector<std::unique_ptr<fxsln::Image>> images_;
};

TEST_F(SimpleParticleDispatchTest, OnlyFlag1Premultiplies)
{
    const res::SimpleParticle record = Record(false);
    const std::int32_t live[1] = {0};
    // Flags 0, 2 and 255 give the straight bytes of the fixture colour, flag 1 the premultiplied
    // ones.
    const std::pair<std::uint8_t, std::array<std::uint8_t, 4>> cases[] = {
        {0, {63, 127, 255, 127}}, {1, {31, 63, 127, 127}}, {2, {63, 127, 255, 127}}, {255, {63, 127, 255, 127}}};
    for (const auto& [flag, bytes] : cases) {
        std::uint8_t out[20] = {};
        SimpleParticle::WriteVertices(record, out, prims_, 1, live, flag);
        EXPECT_EQ(Decode(out, 1)[0].bgra, bytes) << int{flag};
    }
}

TEST_F(SimpleParticleDispatchTest, WorldPositionsAreRecordedOnlyWithACollisionChild)
{
    prims_[1].modifierOffset = Vector{0, 1, 0, 1};
    const std::int32_t live[2] = {1, 2};
    // Room for two 20-byte points.
    std::uint8_t out[40];
    // Without a collision child no previous world position changes: all stay (0, 0, 0, 1).
    SimpleParticle::WriteVertices(Record(false), out, prims_, 2, live, 0);
    for (const Primitive& p : prims_) {
        EXPECT_EQ(p.previousWorldPosition.x, 0.0f);
        EXPECT_EQ(p.previousWorldPosition.w, 1.0f);
    }
    const res::SimpleParticle colliding = Record(true);
    ASSERT_TRUE(colliding.hasCollisionChild);
    SimpleParticle::WriteVertices(colliding, out, prims_, 2, live, 0);
    EXPECT_EQ(prims_[0].previousWorldPosition.x, 0.0f) << "not listed";
    // Primitive 1: (2, 0, 0) plus offset (0, 1, 0) plus translation (10, 20, 30) gives (12, 21,
    // 30); primitive 2 gives x 13; primitive 0 is not listed and keeps x 0.
    EXPECT_EQ(prims_[1].previousWorldPosition.x, 12.0f);
    EXPECT_EQ(prims_[1].previousWorldPosition.y, 21.0f);
    EXPECT_EQ(prims_[1].previousWorldPosition.z, 30.0f);
    EXPECT_EQ(prims_[1].previousWorldPosition.w, 1.0f);
    EXPECT_EQ(prims_[2].previousWorldPosition.x, 13.0f);
}

}  // namespace
}  // namespace pfx::draw
