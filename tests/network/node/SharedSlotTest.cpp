// A slot one thread replaces while another reads it, as the receive thread reads the match and
// the stream the game thread replaces. Under ThreadSanitizer no race may be reported between a
// read and the store after it, also when the read found the slot empty (a spectator's receive
// thread before the game thread stores the match whose header came whole).

#include "network/node/SharedSlot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using Orrery::SharedSlot;

TEST(SharedSlotTest, AReadAndTheStoreAfterItAreOrderedByTheSlotAlone)
{
    constexpr int kRounds = 200;
    SharedSlot<int> slot;
    // The hand-over between the threads is relaxed on purpose: only the slot orders a read
    // before the store that follows it.
    std::atomic<int> emptied{0};
    std::atomic<int> read{0};
    int later = 0;
    std::thread reader([&] {
        for (int round = 1; round <= kRounds; ++round) {
            while (emptied.load(std::memory_order_relaxed) != round) std::this_thread::yield();
            const auto value = slot.load();
            if (value && *value >= round) ++later;
            read.store(round, std::memory_order_relaxed);
        }
    });
    for (int round = 1; round <= kRounds; ++round) {
        slot.store(nullptr);
        emptied.store(round, std::memory_order_relaxed);
        while (read.load(std::memory_order_relaxed) != round) std::this_thread::yield();
        slot = std::make_shared<int>(round);
    }
    reader.join();
    EXPECT_EQ(later, 0);
    ASSERT_NE(slot.load(), nullptr);
    EXPECT_EQ(*slot.load(), kRounds);
}

TEST(SharedSlotTest, AStoreLetsGoOfThePointerItReplaces)
{
    SharedSlot<int> slot;
    auto first = std::make_shared<int>(1);
    slot = first;
    EXPECT_EQ(first.use_count(), 2);
    slot = std::make_shared<int>(2);
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_EQ(*slot.load(), 2);
    slot.store(nullptr);
    EXPECT_EQ(slot.load(), nullptr);
}

}  // namespace
