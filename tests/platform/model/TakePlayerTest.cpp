/*
 * Tests the take player, which holds one or more takes sharing a node tree, selects a clip, steps
 * a frame counter and turns curve values into node matrices. Each fixture test builds a four-node
 * tree (root, arm, hand, still) from bytes written by the take file writer, then calls AddTake,
 * Build and SetTake in that order before touching any node. The tests cover interpolation and
 * holding past the last key, frame looping in Advance, cross-fade weight steps, clip numbers that
 * span several takes, refusal of mismatched trees, and how parent matrices and the world matrix
 * combine.
 */
#include "platform/model/TakePlayer.h"

#include "platform/model/Take.h"
#include "tools/modelfiles/TakeFileWriter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Fixture::RotationCurve;
using Fixture::TakeClipCurves;
using Fixture::TakeFileSpec;
using Fixture::TakeNodeSpec;
using Fixture::VectorCurve;

constexpr float kTolerance = 1e-5f;

// Bundles one clip's translation, rotation and scale curves. Rotation defaults to the identity
// quaternion, written with w last, and scale defaults to 1 on every axis, each as a single key at
// frame 0.
TakeClipCurves Curves(Fixture::TakeCurveSpec translation,
                      Fixture::TakeCurveSpec rotation = RotationCurve({0}, {{0, 0, 0, 1}}),
                      Fixture::TakeCurveSpec scale = VectorCurve({0}, {{1, 1, 1}}))
{
    return {std::move(translation), std::move(rotation), std::move(scale)};
}

// root -> arm (moves along x: 0 at frame 0, 10 at frame 10) -> hand (1 along y, fixed);
// clip 1 holds arm at x = 100. "still" is a plain node under the root.
std::shared_ptr<GX4::_Take> ArmTake(float clip1X = 100.0f)
{
    TakeFileSpec recipe;
    // Clip names map to clip numbers 0 and 1. Clip 1's length of 0 is what the advance test uses
    // to check that a zero-length clip keeps the frame at 0.
    recipe.clipNames = {{"move", 0}, {"hold", 1}};
    recipe.clipLengths = {30, 0};
    recipe.root.name = "root";
    TakeNodeSpec arm;
    arm.name = "arm";
    arm.animated = true;
    // In arm clip 0 the keys sit at frames 0 and 10. Clip 1 has a single key at clip1X, so the
    // clip-number test can tell two takes apart by passing 55.
    arm.clips = {Curves(VectorCurve({0, 10}, {{0, 0, 0}, {10, 0, 0}})), Curves(VectorCurve({0}, {{clip1X, 0, 0}}))};
    TakeNodeSpec hand;
    hand.name = "hand";
    hand.animated = true;
    hand.clips = {Curves(VectorCurve({0}, {{0, 1, 0}})), Curves(VectorCurve({0}, {{0, 1, 0}}))};
    arm.children.push_back(hand);
    TakeNodeSpec still;
    still.name = "still";
    // The tree in file order is root, arm, hand, still, which gives hand index 2 and four nodes
    // after Build.
    recipe.root.children = {arm, still};
    const auto bytes = Fixture::WriteTakeFile(recipe);
    auto take = GX4::_Take::Create();
    GX4::ByteCursor in(bytes.data(), bytes.size());
    // ASSERT_* macros only work in functions returning void, so a failed read is reported here and
    // the take is returned anyway.
    EXPECT_TRUE(take->Read(in));
    return take;
}

D3DXVECTOR3 Position(const GX4::TakePlayerNode* node)
{
    // Reads the translation from row 3, where D3DX's row-vector matrices keep it.
    return {node->matrix.m[3][0], node->matrix.m[3][1], node->matrix.m[3][2]};
}

class TakePlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Build creates the player's nodes from the takes added so far, so it must follow AddTake.
        // SetTake(0) then selects clip 0 of the first take.
        ASSERT_TRUE(player.AddTake(ArmTake()));
        player.Build();
        player.SetTake(0, nullptr, false);
    }
    GX4::TakePlayer player;
};

TEST_F(TakePlayerTest, CurveEvaluation)
{
    struct Case {
        std::uint32_t frame;
        float x;
    };
    // Keys at 0 and 10 with values 0 and 10: between them linear, past the last key it holds.
    const Case cases[] = {{0, 0}, {5, 5}, {10, 10}, {25, 10}, {3, 3}};
    auto* arm = player.FindNode("arm");
    ASSERT_NE(arm, nullptr);
    // Frame 3 runs after frame 25, so this also checks that a frame earlier than the last one
    // evaluated still gives the right value.
    for (const auto& c : cases) {
        arm->SetFrame(c.frame);
        // Positions are read only after UpdateMatrices recomputes the matrices from each node's
        // frame.
        player.UpdateMatrices();
        EXPECT_NEAR(Position(arm).x, c.x, kTolerance) << c.frame;
        // The child sits 1 above its parent's position.
        EXPECT_NEAR(Position(player.FindNode("hand")).x, c.x, kTolerance) << c.frame;
        EXPECT_NEAR(Position(player.FindNode("hand")).y, 1.0f, kTolerance) << c.frame;
    }
}

TEST_F(TakePlayerTest, AdvanceLoopsAndHoldsAtZero)
{
    player.MainTrack().frame = 20;
    player.Advance(16);
    // Clip 0 is 30 frames long, so 20 + 16 = 36 wraps to 6.
    EXPECT_EQ(player.MainTrack().frame, 6u);
    // Advancing by zero leaves the frame where it is.
    player.Advance(0);
    EXPECT_EQ(player.MainTrack().frame, 6u);
    player.SetTake(1, nullptr, false);  // length 0
    player.Advance(5);
    // A zero-length clip keeps the frame at 0 instead of wrapping by its length.
    EXPECT_EQ(player.MainTrack().frame, 0u);
}

TEST_F(TakePlayerTest, BlendWeights)
{
    struct Case {
        std::int32_t blendFrames;
        float weight;
        std::uint32_t advance;
        std::int32_t expectedFrames;
        float expectedWeight;
    };
    // Every case fits weight + (1 − weight) × advance / blendFrames, with blendFrames counting
    // down. For example, 0 + 1 × 2/8 = 0.25 leaves 6 frames, and 0.5 + 0.5 × 4/8 = 0.75 leaves 4.
    // Advancing 9 of 8 frames clamps at 0 frames and a weight of 1.
    const Case cases[] = {
        {8, 0.0f, 2, 6, 0.25f},
        {8, 0.0f, 8, 0, 1.0f},
        {8, 0.0f, 9, 0, 1.0f},
        {8, 0.5f, 4, 4, 0.75f},
        {8, 0.25f, 0, 8, 0.25f},  // no frames pass: nothing changes, nothing divides by 0
        {0, 0.0f, 0, 0, 0.0f},
    };
    // The cases share one player, so each case sets both blend fields before advancing. The main
    // track's frame also moves on, but it is not checked.
    for (const auto& c : cases) {
        player.MainTrack().blendFrames = c.blendFrames;
        player.MainTrack().blendWeight = c.weight;
        player.Advance(c.advance);
        EXPECT_EQ(player.MainTrack().blendFrames, c.expectedFrames) << c.blendFrames << "/" << c.advance;
        EXPECT_NEAR(player.MainTrack().blendWeight, c.expectedWeight, kTolerance) << c.blendFrames << "/" << c.advance;
        EXPECT_TRUE(std::isfinite(player.MainTrack().blendWeight));
    }
}

TEST_F(TakePlayerTest, CrossFadeStartsFromThePoseAtTheClipChange)
{
    auto* arm = player.FindNode("arm");
    arm->SetFrame(10);
    // UpdateMatrices runs before the switch, so the arm's pose at x = 10 is the one the cross-fade
    // starts from.
    player.UpdateMatrices();  // arm at x = 10
    player.SetNodeTake(1, nullptr);  // target x = 100, blend-from x = 10
    player.MainTrack().blendFrames = 4;
    player.MainTrack().blendWeight = 0.0f;
    player.Advance(1);  // weight 0.25
    player.UpdateMatrices();
    // The arm mixes linearly between its blend-from x of 10 and the target of 100 at weight 0.25,
    // giving 10 + 90 × 0.25 = 32.5.
    EXPECT_NEAR(Position(arm).x, 10.0f + 90.0f * 0.25f, 1e-4f);
    // Eight more frames outrun the four-frame blend, so the weight reaches 1 and the arm sits on
    // the target.
    player.Advance(8);
    player.UpdateMatrices();
    EXPECT_NEAR(Position(arm).x, 100.0f, 1e-4f);
}

TEST_F(TakePlayerTest, SetTakeLeavesNoCrossFade)
{
    player.MainTrack().blendFrames = 5;
    // Unlike SetNodeTake, SetTake clears any pending blend. As the position check shows, it also
    // poses the nodes without an UpdateMatrices call.
    player.SetTake(1, "ignored", true);
    EXPECT_EQ(player.MainTrack().blendFrames, 0);
    EXPECT_EQ(player.MainTrack().clipNumber, 1);
    EXPECT_NEAR(Position(player.FindNode("arm")).x, 100.0f, kTolerance) << "posed at once";
}

TEST_F(TakePlayerTest, ClipNumbersSelectTakeEntries)
{
    ASSERT_TRUE(player.AddTake(ArmTake(55.0f)));
    // Each take here has two clips, so the second entry's clips start at overall index 2.
    EXPECT_EQ(player.TotalClipCount(), 4u);
    EXPECT_EQ(player.Takes()[1].firstClip, 2u);
    // The clip number packs the take entry in the upper 16 bits and the clip in the lower 16 bits:
    // 65537 = 1 × 65536 + 1.
    player.SetTake(65537, nullptr, false);  // entry 1, clip 1
    EXPECT_EQ(player.MainTrack().clipNumber, 65537);
    EXPECT_NEAR(Position(player.FindNode("arm")).x, 55.0f, kTolerance);
    player.SetTake(0x30000, nullptr, false);  // no such entry: nothing changes
    EXPECT_EQ(player.MainTrack().clipNumber, 65537);
    player.SetTake(2, nullptr, false);  // no such clip in entry 0
    EXPECT_EQ(player.MainTrack().clipNumber, 65537);
}

TEST_F(TakePlayerTest, RefusesOtherSkeletonsAndEmptyHandles)
{
    TakeFileSpec recipe;
    recipe.root.name = "root";
    // One unnamed child gives a two-node tree, which differs from the fixture's four-node tree.
    recipe.root.children.resize(1);
    const auto bytes = Fixture::WriteTakeFile(recipe);
    auto other = GX4::_Take::Create();
    GX4::ByteCursor in(bytes.data(), bytes.size());
    ASSERT_TRUE(other->Read(in));
    EXPECT_FALSE(player.AddTake(other));
    EXPECT_FALSE(player.AddTake(nullptr));
}

TEST_F(TakePlayerTest, FindNode)
{
    // The root is never returned by name, and a null name gives null.
    EXPECT_EQ(player.FindNode("root"), nullptr);
    EXPECT_EQ(player.FindNode("nothing"), nullptr);
    EXPECT_EQ(player.FindNode(nullptr), nullptr);
    // Indices follow depth-first file order: root 0, arm 1, hand 2, still 3.
    EXPECT_EQ(player.FindNode("hand")->index, 2);
}

TEST_F(TakePlayerTest, WorldMatrixAppliesLast)
{
    // The world translation of 7 along z is expected once on every node, the root included.
    D3DXMatrixTranslation(&player.world, 0.0f, 0.0f, 7.0f);
    player.FindNode("arm")->SetFrame(5);
    player.UpdateMatrices();
    EXPECT_NEAR(Position(player.FindNode("arm")).x, 5.0f, kTolerance);
    EXPECT_NEAR(Position(player.FindNode("arm")).z, 7.0f, kTolerance);
    // The hand is placed by the arm's matrix before W, then W once.
    EXPECT_NEAR(Position(player.FindNode("hand")).z, 7.0f, kTolerance);
    // still is not animated, yet it also receives W, as does the root at index 0.
    EXPECT_NEAR(Position(player.FindNode("still")).z, 7.0f, kTolerance);
    EXPECT_NEAR(Position(player.Node(0)).z, 7.0f, kTolerance);
}

TEST(TakePlayerRotation, ChildRotationAccumulatesAndSlerps)
{
    // With s = √0.5, (0, 0, s, s) is the unit quaternion for 90 degrees about z, with w last.
    const float s = std::sqrt(0.5f);
    TakeFileSpec recipe;
    recipe.clipNames = {{"turn", 0}};
    recipe.clipLengths = {10};
    recipe.root.name = "root";
    TakeNodeSpec spin;
    spin.name = "spin";
    spin.animated = true;
    // Identity at frame 0, 90 degrees about z at frame 10.
    spin.clips = {Curves(VectorCurve({0}, {{0, 0, 0}}), RotationCurve({0, 10}, {{0, 0, 0, 1}, {0, 0, s, s}}))};
    TakeNodeSpec tip;
    tip.name = "tip";
    tip.animated = true;
    tip.clips = {Curves(VectorCurve({0}, {{1, 0, 0}}))};
    spin.children.push_back(tip);
    recipe.root.children.push_back(spin);
    const auto bytes = Fixture::WriteTakeFile(recipe);
    auto take = GX4::_Take::Create();
    GX4::ByteCursor in(bytes.data(), bytes.size());
    ASSERT_TRUE(take->Read(in));
    GX4::TakePlayer player;
    ASSERT_TRUE(player.AddTake(take));
    player.Build();
    player.SetTake(0, nullptr, false);
    // Frame 5 of a 10-frame clip lies halfway between the two rotation keys.
    player.Advance(5);
    player.UpdateMatrices();
    const auto* spinNode = player.FindNode("spin");
    // Halfway: 45 degrees about z, which the child inherits as its accumulated rotation.
    EXPECT_NEAR(spinNode->rotation.z, std::sin(3.14159265f / 8), 1e-4f);
    EXPECT_NEAR(player.FindNode("tip")->rotation.z, spinNode->rotation.z, 1e-5f);
    // The tip's translation (1, 0, 0) is placed through the spin's matrix.
    EXPECT_NEAR(Position(player.FindNode("tip")).x, std::cos(3.14159265f / 4), 1e-4f);
    EXPECT_NEAR(Position(player.FindNode("tip")).y, std::sin(3.14159265f / 4), 1e-4f);
}

TEST(TakePlayerEmpty, BuildWithoutTakesAndClear)
{
    GX4::TakePlayer player;
    // Build, Advance and UpdateMatrices with no takes leave zero nodes and do not fail.
    player.Build();
    player.Advance(3);
    player.UpdateMatrices();
    EXPECT_EQ(player.NodeCount(), 0u);
    ASSERT_TRUE(player.AddTake(ArmTake()));
    // Build after AddTake picks up the four nodes. Clear then drops the nodes, the clip count and
    // name lookup together.
    player.Build();
    EXPECT_EQ(player.NodeCount(), 4u);
    player.Clear();
    EXPECT_EQ(player.NodeCount(), 0u);
    EXPECT_EQ(player.TotalClipCount(), 0u);
    EXPECT_EQ(player.FindNode("arm"), nullptr);
}

}  // namespace
