/*
 * Tests the take reader on byte files built by the take file writer. It checks the node tree and
 * parent links, per-node curves with their extra trailing entry, and the clip name and length
 * tables. It also checks tree comparison and the rejection of malformed, refused and truncated
 * files, where a failed read is expected to leave nodeCount at 0.
 */
#include "platform/model/Take.h"

#include "tools/modelfiles/TakeFileWriter.h"

#include <gtest/gtest.h>

namespace {

using Fixture::RotationCurve;
using Fixture::TakeClipCurves;
using Fixture::TakeFileSpec;
using Fixture::TakeNodeSpec;
using Fixture::VectorCurve;

// Gives three translation keys at frames 5, 10 and 20, with x scaled by the argument. Rotation and
// scale are single constant keys.
TakeClipCurves SimpleCurves(float x)
{
    return {VectorCurve({5, 10, 20}, {{0, 0, 0}, {x, 0, 0}, {x, x, 0}}),
            RotationCurve({0}, {{0, 0, 0, 1}}),
            VectorCurve({0}, {{1, 1, 1}})};
}

TakeNodeSpec Animated(const std::string& name, std::size_t clips, std::vector<TakeNodeSpec> children = {})
{
    TakeNodeSpec node;
    node.name = name;
    node.animated = true;
    // Clip i gets x = i + 1, so clip 2's last key holds 3.
    for (std::size_t i = 0; i < clips; ++i)
        node.clips.push_back(SimpleCurves(static_cast<float>(i + 1)));
    node.children = std::move(children);
    return node;
}

// root -> A -> B, root -> C (C not animated); three clips.
TakeFileSpec Skeleton()
{
    TakeFileSpec recipe;
    // "walk" appears twice, so the test can check that the later entry, 9, replaces the earlier 7.
    recipe.clipNames = {{"walk", 7}, {"run", 8}, {"walk", 9}};
    recipe.clipLengths = {30, 40, 50};
    recipe.root.name = "root";
    TakeNodeSpec c;
    c.name = "C";
    recipe.root.children = {Animated("A", 3, {Animated("B", 3)}), c};
    return recipe;
}

bool Read(const std::vector<std::uint8_t>& file, GX4::_Take& take)
{
    GX4::ByteCursor in(file.data(), file.size());
    return take.Read(in);
}

TEST(Take, TreeCurvesAndNames)
{
    GX4::_Take take;
    ASSERT_TRUE(Read(Fixture::WriteTakeFile(Skeleton()), take));
    ASSERT_EQ(take.nodeCount, 4u);
    EXPECT_EQ(take.clipCount, 3u);
    EXPECT_EQ(take.clipLengths, (std::vector<std::uint32_t>{30, 40, 50}));
    EXPECT_EQ(take.clipNames.at("walk"), 9u) << "a later duplicate overwrites";
    EXPECT_EQ(take.clipNames.at("run"), 8u);
    const char* names[] = {"root", "A", "B", "C"};
    // Nodes are numbered depth-first: root, A, its child B, then C. So B's parent is 1 and C's
    // parent is 0.
    const int parents[] = {-1, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(take.nodes[i]->index, i);
        EXPECT_EQ(take.nodes[i]->name, names[i]);
        EXPECT_EQ(take.nodes[i]->parent == nullptr ? -1 : take.nodes[i]->parent->index, parents[i]);
    }
    EXPECT_EQ(take.FindNodeIndex("B"), 2);
    // The root cannot be looked up by name, and lookups are case-sensitive.
    EXPECT_EQ(take.FindNodeIndex("root"), -1);
    EXPECT_EQ(take.FindNodeIndex("b"), -1);

    const auto& a = *take.nodes[1];
    ASSERT_EQ(a.translationCurves.size(), 3u);
    EXPECT_EQ(a.rotationCurves.size(), 3u);
    EXPECT_EQ(a.scaleCurves.size(), 3u);
    // The first key's frame of 5 is expected to be stored as 0, and one more frame entry follows
    // the three keys.
    EXPECT_EQ(a.translationCurves[0].frames, (std::vector<std::uint32_t>{0, 10, 20, 0xFFFFFFFFu}));
    EXPECT_EQ(a.translationCurves[2].values[3].x, 3.0f) << "the extra value repeats the last key";
    // C is not animated, so it has no curves at all.
    EXPECT_TRUE(take.nodes[3]->translationCurves.empty());
}

TEST(Take, SameSkeletonWithOtherNamesIsCompatible)
{
    auto other = Skeleton();
    other.root.children[0].name = "renamed";
    GX4::_Take first, second, different;
    ASSERT_TRUE(Read(Fixture::WriteTakeFile(Skeleton()), first));
    ASSERT_TRUE(Read(Fixture::WriteTakeFile(other), second));
    // Renaming a node keeps the skeletons compatible, because names are not compared.
    EXPECT_TRUE(GX4::_Take::HasSameNodes(first, second));
    auto flat = Skeleton();
    flat.root.children[0].children.clear();
    // Moving B from under A to under the root keeps four nodes but changes B's parent, which makes
    // the trees differ.
    flat.root.children.push_back(Animated("B", 3));
    ASSERT_TRUE(Read(Fixture::WriteTakeFile(flat), different));
    EXPECT_EQ(different.nodeCount, 4u);
    EXPECT_FALSE(GX4::_Take::HasSameNodes(first, different));
}

TEST(Take, BadFilesFail)
{
    auto noKeys = Skeleton();
    noKeys.root.children[0].clips[1].rotation = RotationCurve({}, {});
    auto countsDiffer = Skeleton();
    // Makes the scale curve's two key counts disagree by one.
    countsDiffer.root.children[0].clips[0].scale.secondCountDelta = 1;
    auto hugeCount = Fixture::WriteTakeFile(Skeleton());
    // Overwrites the leading bytes with a very large count, which the reader is expected to
    // reject.
    hugeCount[0] = 0xFF;
    hugeCount[3] = 0x7F;
    auto refused = Fixture::WriteTakeFile(Skeleton());
    // A file that starts with these four bytes is refused.
    refused[0] = 'G';
    refused[1] = 'X';
    refused[2] = 'T';
    refused[3] = 'K';
    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"curve without keys", Fixture::WriteTakeFile(noKeys)},
        {"key counts differ", Fixture::WriteTakeFile(countsDiffer)},
        {"huge clip count", hugeCount},
        {"GXTK", refused},
        {"empty", {}},
    };
    for (const auto& [name, file] : cases) {
        GX4::_Take take;
        EXPECT_FALSE(Read(file, take)) << name;
        // A failed read leaves the take empty.
        EXPECT_EQ(take.nodeCount, 0u) << name;
    }
}

TEST(Take, EveryTruncationFails)
{
    const auto file = Fixture::WriteTakeFile(Skeleton());
    // Every proper prefix must fail, from the empty file up to one byte short.
    for (std::size_t size = 0; size < file.size(); ++size) {
        GX4::_Take take;
        GX4::ByteCursor in(file.data(), size);
        EXPECT_FALSE(take.Read(in)) << size;
    }
}

TEST(Take, DeepChainLoads)
{
    TakeFileSpec recipe;
    recipe.root.name = "root";
    // 2001 nested nodes below the root; the reader keeps its own stack.
    TakeNodeSpec chain;
    chain.name = "n";
    // Each pass wraps the chain in a new parent, so together with the first node the chain has
    // 2001 levels.
    for (int i = 0; i < 2000; ++i) {
        TakeNodeSpec parent;
        parent.name = "n";
        parent.children.push_back(std::move(chain));
        chain = std::move(parent);
    }
    recipe.root.children.push_back(std::move(chain));
    GX4::_Take take;
    ASSERT_TRUE(Read(Fixture::WriteTakeFile(recipe), take));
    EXPECT_EQ(take.nodeCount, 2002u);
    // The last node in depth-first order is the deepest one, and its parent is the node just
    // before it.
    EXPECT_EQ(take.nodes[2001]->parent->index, 2000);
}

}  // namespace
