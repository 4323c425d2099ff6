/*
 * Drives the tree-order and sorted draw paths over hand-built NodeDrawTables, with a recording
 * device and TestVertices capturing the calls. The fixture installs an environment whose vertex
 * manager is vertices_. BuildTable lays out one row of records whose vertex ranges are packed into
 * bytes_, and DrawFrame wraps a draw between ApplyDefaultStates and RestoreRenderStates. The tests
 * check stripe vertex counts, that sorted batches bind the vertex shader once and then restore it,
 * and which hooks run and what a hook answering true replaces.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "effect/runtime/Environment.h"
#include "effect/runtime/data/DrawList.h"
#include "effect/runtime/data/NodeDrawTable.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/draw/DrawPaths.h"
#include "effect/runtime/render/EmitterFields.h"
#include "tests/effect/runtime/render/RenderFixture.h"
#include "tools/fxruntime/RuntimeHarness.h"

namespace pfx::testing {
namespace {

class DrawPathsTest : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        // The environment is built after the base SetUp and reset before the base TearDown, so it
        // never outlives the render fixture or vertices_.
        environment_.emplace(Fixture::Fx::RuntimeServices{.vertexManager = &vertices_});
    }
    void TearDown() override
    {
        environment_.reset();
        RenderFixture::TearDown();
    }

    // One row with a record per node of the image (records 1..n), each with counts a, b.
    void BuildTable(const fxsln::Image& image, const std::vector<std::pair<std::uintptr_t, std::uintptr_t>>& counts)
    {
        const std::size_t n = counts.size();
        records_.assign(n, NodeDrawRecord{});
        blocks_.assign(n * 4, 0);
        // bytes_ stays fixed at 4096, and every record's vertexBytes must fit in it one after
        // another.
        bytes_.assign(4096, 0);
        std::size_t at = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const fxsln::Image::Record& record = image.Records()[i + 1];
            NodeDrawRecord& r = records_[i];
            // The draw kind comes from field 56 of the node's record.
            r.drawKind = static_cast<std::uintptr_t>(image.Field(record, 56));
            r.record = &record;
            r.primitiveCount = counts[i].first;
            r.secondCount = counts[i].second;
            r.stateBlock = &blocks_[i * 4];
            // Entries 2 and 3 of each state block hold 24, the stride the stripe test expects.
            r.stateBlock[2] = r.stateBlock[3] = 24;
            // A stripe takes 48 bytes, two 24-byte vertices, per point plus extra. A quad takes
            // 144 bytes, six 24-byte vertices. For example, counts {3, 1} on a stripe give
            // 4·48=192 bytes.
            r.vertexBytes = r.drawKind == kDrawStripe ? (r.primitiveCount + r.secondCount) * 48 : r.primitiveCount * 144;
            // Records are packed back to back, so each starts where the previous record's bytes
            // end.
            r.firstVertex = r.firstVertexCopy = bytes_.data() + at;
            at += r.vertexBytes;
        }
        row_.records = records_.data();
        table_.rows = &row_;
        table_.rowCount = 1;
        table_.nodeCount = static_cast<std::int32_t>(n);
    }

    void DrawFrame(const fxsln::Image& image, const MergeList* batches = nullptr)
    {
        Context().ApplyDefaultStates(info_);
        if (batches) {
            // Passing batches takes the sorted path; otherwise the tree is drawn from node 0.
            DrawNodesSorted(info_, *batches, table_, 0, image, slot0_, Environment::Get(), RenderContext::Get());
        } else {
            DrawNodesInTreeOrder(0, table_, info_, image, slot0_, Environment::Get(), RenderContext::Get());
        }
        Context().RestoreRenderStates(info_);
    }

    static Fixture::Fxb::Node Stripe()
    {
        Fixture::Fxb::Node stripe(Fixture::Fxb::kStripe);
        stripe.size = 900;
        stripe.Visible(true).DrawKind(kDrawStripe);
        return stripe;
    }

    TestVertices vertices_;
    std::optional<Fixture::Fx::EnvironmentScope> environment_;
    std::vector<NodeDrawRecord> records_;
    std::vector<std::uint32_t> blocks_;
    std::vector<std::uint8_t> bytes_;
    NodeDrawRow row_;
    NodeDrawTable table_;
    SpawnSlot slot0_;
};

TEST_F(DrawPathsTest, StripesDrawTwoVerticesPerPointAndExtraAsAStrip)
{
    auto image = MakeImage({Stripe(), Stripe()});
    BuildTable(*image, {{1, 0}, {3, 1}});
    DrawFrame(*image);
    ASSERT_EQ(vertices_.draws.size(), 1u);
    // The one-point stripe draws nothing; the other gives (3+1)·2 = 8 vertices in one strip.
    EXPECT_EQ(vertices_.draws[0].vertexCount, 8u);
    EXPECT_EQ(vertices_.draws[0].primitiveType, static_cast<std::uintptr_t>(D3DPT_TRIANGLESTRIP));
    EXPECT_EQ(vertices_.draws[0].stride, 24u);
    EXPECT_EQ(vertices_.draws[0].firstVertex, records_[1].firstVertex);
    EXPECT_EQ(vertices_.draws[0].firstVertexOffset, 48u);
}

TEST_F(DrawPathsTest, ASortedQuadInThreeBatchesDrawsThreeTimesAndBindsOnce)
{
    auto image = MakeImage({Quad(), Stripe()}, true);
    BuildTable(*image, {{4, 0}, {1, 0}});
    // The second entry's 2 gives 12 vertices, six per quad. The third entry's offset of 432 is
    // three 144-byte quads past records_[0].firstVertex.
    DrawEntry entries[3] = {{0, 1, 0, 1.0f}, {0, 2, 144, 2.0f}, {0, 1, 432, 3.0f}};
    DrawEntry* references[3] = {&entries[0], &entries[1], &entries[2]};
    MergeList batches{3, 3, references};
    // Calls are cleared so that only this frame's shader binds are counted.
    recording_->calls.clear();
    DrawFrame(*image, &batches);
    ASSERT_EQ(vertices_.draws.size(), 3u);  // the one-point Stripe draws nothing
    EXPECT_EQ(vertices_.draws[1].vertexCount, 12u);
    EXPECT_EQ(vertices_.draws[2].firstVertex, static_cast<std::uint8_t*>(records_[0].firstVertex) + 432);
    // One program bound for the three batches; the draw's end puts back what was bound before
    // (no shader).
    const std::vector<DeviceCall> binds = recording_->Named("SetVertexShader");
    ASSERT_EQ(binds.size(), 2u);
    EXPECT_NE(binds[0].a, 0u);
    EXPECT_EQ(binds[1].a, 0u);
}

struct HookLog {
    std::vector<std::string> calls;
    bool answer = false;
};

// Each name gives a separate instantiation. user carries the HookLog, and the log's answer becomes
// the hook's result.
template <const char* Name>
bool LogHook(const DrawInfo&, const void*, std::uintptr_t user)
{
    auto* log = reinterpret_cast<HookLog*>(user);
    log->calls.push_back(Name);
    return log->answer;
}

// These are named arrays because a string literal can't be a template argument.
constexpr char kPre[] = "pre";
constexpr char kBlend[] = "blend";
constexpr char kProgram[] = "program";
constexpr char kDraw[] = "draw";
constexpr char kPost[] = "post";

TEST_F(DrawPathsTest, AnInvisibleEmitterCallsNoHook)
{
    Fixture::Fxb::Node hidden = Quad();
    hidden.Visible(false);
    auto image = MakeImage({hidden, Quad()});
    BuildTable(*image, {{1, 0}, {1, 0}});
    HookLog log;
    const auto user = reinterpret_cast<std::uintptr_t>(&log);
    info_.preNodeHook = {&LogHook<kPre>, user};
    info_.blendStateHook = {&LogHook<kBlend>, user};
    info_.programHook = {&LogHook<kProgram>, user};
    info_.drawCallHook = {&LogHook<kDraw>, user};
    info_.postNodeHook = {&LogHook<kPost>, user};
    DrawFrame(*image);
    // The blend hook runs once before the nodes. The hidden emitter runs no hook, so pre, program,
    // draw and post come from the visible one only.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"blend", "pre", "program", "draw", "post"}));
    EXPECT_EQ(vertices_.draws.size(), 1u);
}

TEST_F(DrawPathsTest, HooksThatAnswerTrueReplaceTheirSteps)
{
    auto image = MakeImage({Quad()});
    BuildTable(*image, {{2, 0}});
    HookLog log;
    log.answer = true;
    const auto user = reinterpret_cast<std::uintptr_t>(&log);
    info_.programHook = {&LogHook<kProgram>, user};
    info_.drawCallHook = {&LogHook<kDraw>, user};
    info_.blendStateHook = {&LogHook<kBlend>, user};
    Context().ApplyDefaultStates(info_);
    // Calls are cleared after the default states and RestoreRenderStates isn't called, so the
    // recording holds only what the draw itself did. With true answers that is no vertex draw, no
    // shader bind and no render state.
    recording_->calls.clear();
    DrawNodesInTreeOrder(0, table_, info_, *image, slot0_, Environment::Get(), RenderContext::Get());
    EXPECT_EQ(log.calls, (std::vector<std::string>{"blend", "program", "draw"}));
    EXPECT_TRUE(vertices_.draws.empty());
    EXPECT_TRUE(recording_->Named("SetVertexShader").empty());
    EXPECT_TRUE(recording_->Named("SetRenderState").empty());
}

}  // namespace
}  // namespace pfx::testing
