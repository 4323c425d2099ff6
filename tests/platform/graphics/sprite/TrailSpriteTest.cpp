/*
 * Tests for TrailSprite, the ribbon drawn along a deque of points kept newest first, run on a
 * recording graphics fixture. The tests push points directly, set length, halfWidth and headV, and
 * call Render. They then check the logged draw counts and the memory vertices: two vertices per
 * point, one on each side of the path. Effect selection follows SetTexture, and without an effect
 * nothing is drawn.
 */
#include "platform/graphics/sprite/TrailSprite.h"

#include "RecordingGraphics.h"
#include "platform/graphics/TextureResource.h"

namespace GX4 {
namespace {

class TrailSpriteTest : public Testing::RecordingGraphicsTest {
protected:
    // The texture is made after the base SetUp, so it belongs to the recording graphics object.
    void SetUp() override
    {
        Testing::RecordingGraphicsTest::SetUp();
        texture_ = MakeTexture(2, 2, std::vector<std::uint32_t>(4, 0xFFFFFFFFu));
    }

    // Points given oldest first, pushed as the owner does (newest at the front).
    void Push(TrailSprite& trail, const std::vector<D3DXVECTOR3>& points)
    {
        // Pushing to the front leaves the last point given at index 0.
        for (const D3DXVECTOR3& point : points)
            trail.points.push_front(point);
    }

    // Primitive counts of the draws of one Render.
    std::vector<std::uint32_t> RenderCounts(TrailSprite& trail)
    {
        // Clears the log first, so the result holds only this Render's draws.
        Recording().draws.clear();
        DrawFrame([&] { trail.Render(); });
        std::vector<std::uint32_t> counts;
        for (const Testing::RecordedDraw& draw : Recording().draws)
            counts.push_back(draw.primitives);
        return counts;
    }

    TextureHandle texture_;
};

// The defaults are length 0, headV 1, vSpan 1 and halfWidth 0. SetTexture picks pass 1 of the
// context effect unless an effect was already set. An empty texture leaves the effect null.
TEST_F(TrailSpriteTest, ATextureBringsTheContextEffectOnPassOneUnlessOneIsSet)
{
    TrailSprite trail;
    EXPECT_EQ(trail.length, 0u);
    EXPECT_EQ(trail.headV, 1.0f);
    EXPECT_EQ(trail.vSpan, 1.0f);
    EXPECT_EQ(trail.halfWidth, 0.0f);
    trail.SetTexture(texture_);
    EXPECT_EQ(trail.Effect(), *Context().GetEffect());
    EXPECT_EQ(trail.Pass(), 1u);

    TrailSprite chosen;
    chosen.SetEffect(*Context().GetEffect(), 0);
    chosen.SetTexture(texture_);
    EXPECT_EQ(chosen.Pass(), 0u);

    TrailSprite untextured;
    untextured.SetTexture(TextureHandle{});
    EXPECT_EQ(untextured.Effect(), nullptr);
}

struct CountCase {
    std::uint32_t length;
    std::size_t points;
    std::vector<std::uint32_t> triangles;  // per draw
};

// The points are capped at length, two vertices are made per point, and the triangles are vertices
// minus 2. For example, length 4 with 10 points keeps 4 points, giving 8 vertices and 6 triangles.
// Fewer than 2 kept points draws nothing.
TEST_F(TrailSpriteTest, TwoVerticesAPointAndTwoTrianglesFewerThanVertices)
{
    const CountCase cases[] = {
        {10, 3, {4}},
        {10, 1, {}},
        {1, 3, {}},
        {10, 10, {18}},
        {4, 10, {6}},
    };
    for (const CountCase& count : cases) {
        TrailSprite trail;
        trail.SetTexture(texture_);
        trail.SetLength(count.length);
        trail.halfWidth = 1.0f;
        for (std::size_t i = 0; i < count.points; ++i)
            trail.points.push_front(D3DXVECTOR3{static_cast<float>(i), 5.0f, 0.0f});
        EXPECT_EQ(RenderCounts(trail), count.triangles) << count.length << " " << count.points;
        if (!count.triangles.empty()) {
            EXPECT_EQ(trail.VertexCount(), count.triangles[0] + 2);
            // Trails draw their vertices from memory, with no buffer bound on stream 0.
            EXPECT_TRUE(Recording().draws[0].fromMemory);
            EXPECT_EQ(Recording().draws[0].stride, 20u);
            EXPECT_EQ(Recording().draws[0].buffer, nullptr);
            EXPECT_EQ(Recording().draws[0].type, D3DPT_TRIANGLESTRIP);
        }
    }
}

// Index 0 is the newest point, (0,0,0). Along the x axis the sides are at y +3 (u 0) and y -3 (u
// 1). v runs from headV 1 at the head to headV - vSpan = 0 at the tail, giving 1, 0.5, 0.
TEST_F(TrailSpriteTest, AStraightPathGivesSidesAtPlusAndMinusHalfWidthAndVFromHeadToTail)
{
    TrailSprite trail;
    trail.SetTexture(texture_);
    trail.SetLength(10);
    trail.halfWidth = 3.0f;
    Push(trail, {{2, 0, 0}, {1, 0, 0}, {0, 0, 0}});
    EXPECT_EQ(RenderCounts(trail), std::vector<std::uint32_t>{4});
    const auto& vertices = trail.Vertices();
    const float expectedV[3] = {1.0f, 0.5f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(vertices[2 * i].x, static_cast<float>(i));
        EXPECT_FLOAT_EQ(vertices[2 * i].y, 3.0f);
        EXPECT_FLOAT_EQ(vertices[2 * i + 1].y, -3.0f);
        EXPECT_EQ(vertices[2 * i].u, 0.0f);
        EXPECT_EQ(vertices[2 * i + 1].u, 1.0f);
        EXPECT_FLOAT_EQ(vertices[2 * i].v, expectedV[i]);
        EXPECT_FLOAT_EQ(vertices[2 * i + 1].v, expectedV[i]);
    }
}

TEST_F(TrailSpriteTest, ALoweredLengthKeepsTheArraysAndRewritesVForTheNewCount)
{
    TrailSprite trail;
    trail.SetTexture(texture_);
    trail.SetLength(5);
    Push(trail, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
    EXPECT_EQ(RenderCounts(trail), std::vector<std::uint32_t>{8});

    // A new head v waits for the next change of the number of points.
    trail.headV = 2.0f;
    RenderCounts(trail);
    EXPECT_FLOAT_EQ(trail.Vertices()[0].v, 1.0f);

    // Length is lowered directly, not through SetLength. The next Render sees 3 points, rewrites v
    // from the head at 2 to the tail at 2 - 1 = 1, and keeps the 5-point capacity and the
    // 10-vertex array.
    trail.length = 3;
    EXPECT_EQ(RenderCounts(trail), std::vector<std::uint32_t>{4});
    EXPECT_EQ(trail.points.capacity(), 5u);
    EXPECT_EQ(trail.Vertices().size(), 10u);
    EXPECT_EQ(trail.VertexCount(), 6u);
    EXPECT_FLOAT_EQ(trail.Vertices()[0].v, 2.0f);
    EXPECT_FLOAT_EQ(trail.Vertices()[4].v, 1.0f);
    // The newest points are the ones drawn.
    EXPECT_FLOAT_EQ(trail.Vertices()[0].x, 4.0f);
}

TEST_F(TrailSpriteTest, ARibbonCutBelowTwoPointsDrawsNothingOfItsEarlierShape)
{
    TrailSprite trail;
    trail.SetTexture(texture_);
    trail.SetLength(4);
    Push(trail, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    EXPECT_EQ(RenderCounts(trail), std::vector<std::uint32_t>{4});
    // One remaining point is below the two a ribbon needs, so nothing is drawn and the old shape
    // is not reused.
    trail.length = 1;
    EXPECT_TRUE(RenderCounts(trail).empty());
}

TEST_F(TrailSpriteTest, GrowingKeepsTheNewestPoints)
{
    TrailSprite trail;
    trail.SetLength(2);
    Push(trail, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    // The cap of 2 dropped the oldest point (x 0) when the third was pushed.
    ASSERT_EQ(trail.points.size(), 2u);
    EXPECT_EQ(trail.points[0].x, 2.0f);
    trail.SetLength(4);
    EXPECT_EQ(trail.points.size(), 2u);
    EXPECT_EQ(trail.points[1].x, 1.0f);
    // After growing to 4 there are 8 vertices. The odd-numbered vertex 7 is on the u = 1 side.
    EXPECT_EQ(trail.Vertices()[7].u, 1.0f);
    // Without an effect nothing is drawn.
    EXPECT_TRUE(RenderCounts(trail).empty());
}

TEST_F(TrailSpriteTest, TheRibbonCoversItsPathOnScreen)
{
    TrailSprite trail;
    trail.SetTexture(texture_);
    trail.SetLength(8);
    trail.halfWidth = 2.0f;
    trail.SetColor(0xFF00FF00u);
    // The path runs along y = 16 from x 4 to 28. A half width of 2 covers y 14..18, so (16,20) and
    // (16,11) stay black.
    Push(trail, {{4, 16, 0}, {16, 16, 0}, {28, 16, 0}});
    const Host::RgbaImage image = DrawFrame([&] { trail.Render(); });
    EXPECT_TRUE(Testing::ColorNear(image.At(16, 16), 0xFF00FF00u, 2)) << std::hex << image.At(16, 16);
    EXPECT_TRUE(Testing::ColorNear(image.At(8, 15), 0xFF00FF00u, 2)) << std::hex << image.At(8, 15);
    EXPECT_EQ(image.At(16, 20), 0xFF000000u);
    EXPECT_EQ(image.At(16, 11), 0xFF000000u);
}

}  // namespace
}  // namespace GX4
