/*
 * Tests the UV writer functions. Each is called on six 24-byte vertices filled with 0xAB, and the
 * u, v pair is read back from byte 16 of each vertex. Quad forms write a rectangle across all six
 * vertices, as two triangles that share the left-top and right-bottom corners. Stripe forms write
 * one pair to each of two vertices at a position t along the stripe. A frame table can only come
 * from an image, so the table test writes a quad node with three frames and reads its record back.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "effect/runtime/data/QuadRecord.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/writers/UvFunctions.h"
#include "tools/fxbfile/FxbWriter.h"

namespace pfx::draw {
namespace {

constexpr std::int32_t kStride = 24;

struct Pairs {
    // Six vertices; the pair of each at byte 16, sentinels elsewhere.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(6 * kStride, 0xAB);

    std::array<float, 2> At(int vertex) const
    {
        std::array<float, 2> uv{};
        std::memcpy(uv.data(), bytes.data() + vertex * kStride + 16, 8);
        return uv;
    }
    // Gives the function vertex 0's pair as its base. The function then steps by the stride to
    // reach the other vertices.
    std::uint8_t* Out() { return bytes.data() + 16; }
};

res::TextureLayer Layer(std::int32_t pattern)
{
    res::TextureLayer layer;
    layer.uvPattern = pattern;
    return layer;
}

prim::UvState State(std::int32_t index, float u = 0, float v = 0)
{
    prim::UvState state;
    state.index = index;
    state.scrollU = u;
    state.scrollV = v;
    return state;
}

void ExpectRectangle(const Pairs& pairs, float left, float top, float right, float bottom, const char* name)
{
    // Corner order is left-top, left-bottom, right-bottom, right-top, then left-top and
    // right-bottom again as vertices 4 and 5.
    const float expected[6][2] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}, {left, top}, {right, bottom}};
    for (int v = 0; v < 6; ++v) {
        EXPECT_FLOAT_EQ(pairs.At(v)[0], expected[v][0]) << name << " vertex " << v;
        EXPECT_FLOAT_EQ(pairs.At(v)[1], expected[v][1]) << name << " vertex " << v;
    }
}

TEST(UvFunctionsTest, QuadForms)
{
    struct Case {
        const char* name;
        UvFunction function;
        prim::UvState state;
        res::TextureLayer layer;
        float left, top, right, bottom;
    };
    // Division 4 gives cells a quarter wide and high. Index 17 lands in the second cell of the top
    // row, as if wrapped over 16 cells, and -1 takes the last cell. Scroll keeps u at 0.9 to 1.4,
    // past 1, without wrapping.
    const Case cases[] = {
        {"division 4 index 17", Quad::SetUvPatternCell, State(17), Layer(4), 0.25f, 0.0f, 0.5f, 0.25f},
        {"division 4 index -1", Quad::SetUvPatternCell, State(-1), Layer(4), 0.75f, 0.75f, 1.0f, 1.0f},
        {"division 0", Quad::SetUvPatternCell, State(12345), Layer(0), 0.0f, 0.0f, 1.0f, 1.0f},
        {"division 3 cell 3", Quad::SetUvPatternCell, State(3), Layer(3), 0.5f, 0.5f, 1.0f, 1.0f},
        {"division 5 cell 9", Quad::SetUvPatternCell, State(9), Layer(5), 0.125f, 0.125f, 0.25f, 0.25f},
        {"scroll division 1 unwrapped", Quad::SetUvScroll, State(0, 0.9f, 0.2f), Layer(1), 0.9f, 0.2f, 1.4f, 1.2f},
        {"full", SetUvFull, State(7), Layer(2), 0.0f, 0.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        Pairs pairs;
        c.function(pairs.Out(), c.state, c.layer, kStride);
        ExpectRectangle(pairs, c.left, c.top, c.right, c.bottom, c.name);
    }
}

TEST(UvFunctionsTest, FrameTablesAndKeep)
{
    // A frame table can only come from an image; an empty one keeps, an index outside the
    // table gives the default frame. Keep copies vertex 0 to 4 and 2 to 5 and nothing else.
    Pairs pairs;
    const float a[2] = {0.3f, 0.4f};
    const float b[2] = {0.6f, 0.7f};
    std::memcpy(pairs.bytes.data() + 16, a, 8);
    std::memcpy(pairs.bytes.data() + 2 * kStride + 16, b, 8);
    const std::vector<std::uint8_t> before = pairs.bytes;
    Quad::SetUvFrame(pairs.Out(), State(3), Layer(0), kStride);
    EXPECT_EQ(pairs.At(4)[0], 0.3f);
    EXPECT_EQ(pairs.At(5)[1], 0.7f);
    EXPECT_EQ(std::memcmp(pairs.bytes.data(), before.data(), 4 * kStride), 0);
    for (int v = 0; v < 6; ++v) {
        EXPECT_EQ(pairs.bytes[v * kStride], 0xAB) << "bytes outside the pairs are untouched";
    }
    // The default frame used for an index outside the table has width 1 and duration 1.
    EXPECT_EQ(kDefaultUvFrame.width, 1.0f);
    EXPECT_EQ(kDefaultUvFrame.duration, 1);
}

// A table of three frames: index 1 takes its frame, index 3 (past the table) the default frame.
TEST(UvFunctionsTest, FrameTableIndexPastTheTableTakesTheDefaultFrame)
{
    namespace Fxb = Fixture::Fxb;
    Fxb::File file;
    Fxb::Node quad(Fxb::kQuad);
    // The last four fields of each frame act as left, top, width and height. Frame 1 (0.25, 0.5,
    // 0.25, 0.5) yields the rectangle from 0.25, 0.5 to 0.5, 1.0.
    quad.UvFrames(0, true, {Fxb::UvFrame{1, 0.0f, 0.0f, 0.25f, 0.5f}, Fxb::UvFrame{1, 0.25f, 0.5f, 0.25f, 0.5f},
                            Fxb::UvFrame{1, 0.5f, 0.0f, 0.25f, 0.5f}});
    file.root.Add(std::move(quad));
    fxsln::Image image(Fxb::Write(file).bytes);
    ASSERT_TRUE(image.Relocate());
    // The quad is taken from record 1, and its first texture layer holds the table.
    const res::Quad record(image, image.Records()[1]);
    const struct {
        const char* name;
        std::int32_t index;
        float left, top, right, bottom;
    } cases[] = {
        {"count 3 index 1", 1, 0.25f, 0.5f, 0.5f, 1.0f},
        {"count 3 index 3", 3, 0.0f, 0.0f, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        Pairs pairs;
        Quad::SetUvFrame(pairs.Out(), State(c.index), record.textureLayer[0], kStride);
        ExpectRectangle(pairs, c.left, c.top, c.right, c.bottom, c.name);
    }
}

TEST(UvFunctionsTest, StripeForms)
{
    struct Case {
        const char* name;
        StripeUvFunction function;
        prim::UvState state;
        res::TextureLayer layer;
        float t;
        float a[2], b[2];
    };
    // v carries t, or the scroll v plus t. For pattern 3, cell 2 sits in the lower-left quarter,
    // so v is 0.5 + 0.5 × t = 0.75 at t 0.5. Scroll at division 5 spans a u width of 0.125.
    const Case cases[] = {
        {"full at 0.5", Stripe::SetUvFull, State(0), Layer(0), 0.5f, {0.0f, 0.5f}, {1.0f, 0.5f}},
        {"scroll division 5 at 1", Stripe::SetUvScroll, State(0, 0.25f, 0.5f), Layer(5), 1.0f, {0.25f, 1.5f},
         {0.375f, 1.5f}},
        {"pattern division 3 cell 2 at 0.5", Stripe::SetUvPatternCell, State(2), Layer(3), 0.5f, {0.0f, 0.75f},
         {0.5f, 0.75f}},
        {"empty frame table: whole texture", Stripe::SetUvFrame, State(0), Layer(0), 0.25f, {0.0f, 0.25f},
         {1.0f, 0.25f}},
    };
    for (const Case& c : cases) {
        Pairs pairs;
        c.function(pairs.Out(), c.state, c.layer, c.t, kStride);
        EXPECT_FLOAT_EQ(pairs.At(0)[0], c.a[0]) << c.name;
        EXPECT_FLOAT_EQ(pairs.At(0)[1], c.a[1]) << c.name;
        EXPECT_FLOAT_EQ(pairs.At(1)[0], c.b[0]) << c.name;
        EXPECT_FLOAT_EQ(pairs.At(1)[1], c.b[1]) << c.name;
    }
    // Five points from position 0: t = 0, 0.25, 0.5, 0.75, 1; two points: 0 and 1.
    const float step = Stripe::StripeStep(5);
    float t = 0.0f * step;
    std::vector<float> ts;
    for (int i = 0; i < 5; ++i, t += step) {
        ts.push_back(t);
    }
    EXPECT_EQ(ts, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(Stripe::StripeStep(2), 1.0f);
    EXPECT_EQ(Stripe::StripeStep(1), 1.0f);
}

}  // namespace
}  // namespace pfx::draw
