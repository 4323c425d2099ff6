/*
 * Checks that SpawnSlot merges its per-node draw lists into one depth-ordered list of (node,
 * count) batches and clears them afterwards. SetUp gives the slot two nodes whose lists point at
 * four-entry arrays owned by the fixture. Fill appends one-primitive entries with chosen depths,
 * and Batches reads the merged result.
 */
#include <gtest/gtest.h>

#include "InstanceFixture.h"
#include "effect/runtime/data/SpawnSlot.h"

namespace pfx {
namespace {

using Testing::InstanceFixture;

class DrawListTest : public InstanceFixture {
protected:
    void SetUp() override
    {
        InstanceFixture::SetUp();
        slot_.nodeCount = 2;
        // AllocateDrawLists(8) must succeed before the tables are wired; TearDown gives it back
        // through ReleaseResources.
        ASSERT_TRUE(slot_.AllocateDrawLists(8));
        for (int i = 0; i < 2; ++i) {
            lists_[i].entries = entries_[i];
            lists_[i].capacity = 4;
            slot_.drawListTable[i] = &lists_[i];
        }
    }
    void TearDown() override
    {
        slot_.ReleaseResources();
        InstanceFixture::TearDown();
    }
    void Fill(int node, std::initializer_list<float> depths)
    {
        for (float depth : depths) {
            entries_[node][lists_[node].count++] = DrawEntry{static_cast<std::uint32_t>(node), 1, 0, depth};
        }
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Batches() const
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> batches;
        for (std::int32_t i = 0; i < slot_.currentMerge->count; ++i) {
            batches.emplace_back(slot_.currentMerge->entries[i]->nodeIndex, slot_.currentMerge->entries[i]->primitiveCount);
        }
        return batches;
    }

    SpawnSlot slot_;
    DrawList lists_[2];
    DrawEntry entries_[2][4];
};

TEST_F(DrawListTest, DepthsMergeAcrossNodes)
{
    Fill(0, {1.0f, 3.0f});
    Fill(1, {2.0f, 3.0f});
    slot_.MergeDrawLists();
    // Depths 1, 2, 3, 3 merge in ascending order, and the tie at 3 keeps node 0 first.
    EXPECT_EQ(Batches(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 1}, {1, 1}, {0, 1}, {1, 1}}));
}

TEST_F(DrawListTest, AdjacentEntriesOfOneNodeFold)
{
    Fill(0, {1.0f, 2.0f});
    Fill(1, {3.0f});
    slot_.MergeDrawLists();
    // Node 0's depths 1 and 2 are adjacent after the merge, so they fold into one batch of 2.
    EXPECT_EQ(Batches(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 2}, {1, 1}}));
    slot_.ClearDrawLists();
    EXPECT_EQ(lists_[0].count, 0);
    EXPECT_EQ(lists_[1].count, 0);
}

}  // namespace
}  // namespace pfx
