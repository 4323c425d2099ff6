/*
 * Checks StandardHash, which maps UTF-16 names to uintptr_t values. Keys match exactly and are
 * case-sensitive, the first Add of a name keeps its value, and stored keys don't depend on the
 * caller's string buffer. Four threads running Add, Find and Remove at once must leave only the
 * key they share.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "effect/runtime/StandardHash.h"

namespace pfx {
namespace {

TEST(StandardHashTest, NamesAreKeptExactlyAndTheFirstValueStays)
{
    StandardHash hash;
    EXPECT_EQ(hash.Find(u"never", 0), 0u);
    hash.Add(u"fire", 1);
    // A second Add of "fire" is ignored: Find still gives 1 and Size stays 1.
    hash.Add(u"fire", 2);
    EXPECT_EQ(hash.Find(u"fire", 0), 1u);
    EXPECT_EQ(hash.Size(), 1u);
    EXPECT_FALSE(hash.Contains(u"Fire"));
    hash.Add(u"Fire", 3);
    EXPECT_EQ(hash.Find(u"Fire", 0), 3u);
    hash.Remove(u"fire");
    EXPECT_FALSE(hash.Contains(u"fire"));
    EXPECT_EQ(hash.Size(), 1u);
    // Removing a name that was never added leaves the size at 1.
    hash.Remove(u"absent");
    EXPECT_EQ(hash.Size(), 1u);
    hash.Clear();
    EXPECT_EQ(hash.Size(), 0u);
}

TEST(StandardHashTest, TheCallersBufferMayChangeAfterAdd)
{
    StandardHash hash;
    std::u16string name = u"smoke";
    hash.Add(name, 7);
    // The stored key doesn't follow the caller's string: "smoke" still finds 7, and the edited
    // "Xmoke" is absent.
    name[0] = u'X';
    EXPECT_EQ(hash.Find(u"smoke", 0), 7u);
    EXPECT_FALSE(hash.Contains(name));
}

// Code units compare unsigned: U+FF21 sorts after ASCII; a prefix is its own key.
TEST(StandardHashTest, PrefixesAndHighCodeUnitsAreDistinctKeys)
{
    StandardHash hash;
    hash.Add(u"ab", 1);
    hash.Add(u"abc", 2);
    hash.Add(u"\uFF21", 3);
    hash.Add(u"A", 4);
    EXPECT_EQ(hash.Find(u"ab", 0), 1u);
    EXPECT_EQ(hash.Find(u"abc", 0), 2u);
    EXPECT_EQ(hash.Find(u"\uFF21", 0), 3u);
    EXPECT_EQ(hash.Find(u"A", 0), 4u);
}

TEST(StandardHashTest, FourThreadsAddFindAndRemoveAtOnce)
{
    StandardHash hash;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&hash, t] {
            for (int round = 0; round < 2000; ++round) {
                // Each thread's own key is "t", its digit and a letter cycling through a..z. For
                // example, thread 2 in round 27 uses "t2b". No two threads share an own key, so
                // each thread's Find must see its own value.
                const std::u16string own = u"t" + std::u16string(1, static_cast<char16_t>(u'0' + t)) +
                                           std::u16string(1, static_cast<char16_t>(u'a' + round % 26));
                hash.Add(own, static_cast<std::uintptr_t>(t + 1));
                // All four threads add "shared" and none removes it. At the end it is the only
                // key, and its value is one of 1..4, so it is nonzero.
                hash.Add(u"shared", static_cast<std::uintptr_t>(t + 1));
                EXPECT_EQ(hash.Find(own, 0), static_cast<std::uintptr_t>(t + 1));
                EXPECT_TRUE(hash.Contains(own));
                hash.Remove(own);
                EXPECT_FALSE(hash.Contains(own));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(hash.Size(), 1u);
    EXPECT_NE(hash.Find(u"shared", 0), 0u);
}

}  // namespace
}  // namespace pfx
