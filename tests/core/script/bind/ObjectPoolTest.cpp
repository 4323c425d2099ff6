/*
 * Tests a chunk pool: how it rounds chunk sizes for alignment, how it grows by blocks that double
 * in size, and how it hands freed chunks back out. It also checks that the pool throws
 * std::bad_alloc when it cannot grow, and that such a throw from the constructor of a class bound
 * with SharedPoolAllocator reaches the script as an error.
 */
#include "core/script/bind/ObjectPool.h"

#include "core/script/bind/Sqrat.h"
#include "tests/core/script/bind/BareMachine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <set>
#include <vector>

namespace {

TEST(ObjectPool, GrowsByDoublingBlocksAndReusesChunks)
{
    // A 24-byte object with 16-byte alignment rounds up to 32-byte chunks.
    Sqrat::ObjectPool pool(24, 16);
    EXPECT_EQ(pool.ChunkSize(), 32u);
    std::vector<void*> chunks;
    const struct {
        std::size_t taken;
        std::size_t capacity;
    } steps[] = {{1, 32}, {32, 32}, {33, 96}, {96, 96}, {97, 224}};
    for (const auto& step : steps) {
        while (chunks.size() < step.taken)
            chunks.push_back(pool.Allocate());
        EXPECT_EQ(pool.Capacity(), step.capacity);
        EXPECT_EQ(pool.InUse(), step.taken);
    }
    std::set<void*> distinct(chunks.begin(), chunks.end());
    EXPECT_EQ(distinct.size(), chunks.size());
    for (void* chunk : chunks)
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(chunk) % 16, 0u);
    void* last = chunks.back();
    pool.Free(last);
    // The chunk freed last is the first one handed out again.
    EXPECT_EQ(pool.Allocate(), last);
    for (void* chunk : chunks)
        pool.Free(chunk);
    EXPECT_EQ(pool.InUse(), 0u);
    EXPECT_EQ(pool.Capacity(), 224u);
}

TEST(ObjectPool, ThrowsWhenItCannotGrow)
{
    // With a chunk size of max/16, the byte count of the first block is too large, so Allocate
    // throws and capacity stays 0.
    Sqrat::ObjectPool pool(std::numeric_limits<std::size_t>::max() / 16, 8);
    EXPECT_THROW(pool.Allocate(), std::bad_alloc);
    EXPECT_EQ(pool.Capacity(), 0u);
}

struct Greedy {
    Greedy() { throw std::bad_alloc(); }
};

TEST(ObjectPool, AllocationFailureInAScriptConstructorIsAScriptError)
{
    BareMachine machine;
    Sqrat::Class<Greedy, Sqrat::SharedPoolAllocator<Greedy>> greedy(machine.vm(), "Greedy");
    Sqrat::RootTable(machine.vm()).Bind("Greedy", greedy);
    const BareMachine::Result result = machine.Run("local g = Greedy(); return 0");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.text, "bad allocation");
}

}  // namespace
