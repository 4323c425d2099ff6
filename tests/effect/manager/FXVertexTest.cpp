/*
 * Exercises the vertex memory used for effect drawing: contiguous allocation inside a locked
 * buffer, a separate byte budget for GPU-particle reservations, primitive counts per Direct3D 9
 * primitive type, and binding a texture into the shared RenderContext's slots. SetUp creates two
 * buffers and locks buffer 1, so each test allocates from buffer 1 and reads the count back with
 * UsedBytes(1). Relocking buffer 1 with flags 0 is what the tests use to start that count from
 * zero. TearDown unlocks before it releases the buffers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "effect/manager/FXVertex.h"
#include "effect/manager/Texture.h"
#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/render/RenderContext.h"
#include "tests/platform/graphics/GraphicsFixture.h"

namespace Orrery {
namespace {

class FXVertexTest : public GX4::Testing::GraphicsFixture {
protected:
    void SetUp() override
    {
        GraphicsFixture::SetUp();
        // Two buffers; the budget test relies on this and expects a GPU budget of 2 * 65536.
        ASSERT_TRUE(vertex_.CreateBuffers(Device(), 2));
        ASSERT_TRUE(vertex_.Lock(1, D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK));
    }
    void TearDown() override
    {
        vertex_.Unlock();
        vertex_.ReleaseBuffers();
        GraphicsFixture::TearDown();
    }

    // Fills only the byte count of the request; a null result means the allocation was refused.
    void* Allocate(std::int32_t bytes)
    {
        pfx::VertexRequest request;
        request.byteCount = bytes;
        return vertex_.Allocate(request);
    }

    FXVertex vertex_;
};

TEST_F(FXVertexTest, AllocationsStopAtTheBufferEnd)
{
    struct Case {
        const char* name;
        std::int32_t first;
        std::int32_t second;
        bool secondSucceeds;
    };
    // 65000 + 536 = 65536 ends exactly at the buffer end, and 537 goes one byte past it; a
    // negative second size must be refused even though 16 bytes leave plenty of room.
    const Case cases[] = {
        {"ends exactly at the end", 65000, 536, true},
        {"one byte past the end", 65000, 537, false},
        {"negative size", 16, -4, false},
    };
    for (const Case& c : cases) {
        // Relocking resets the used count, so each case starts from an empty buffer.
        ASSERT_TRUE(vertex_.Lock(1, 0)) << c.name;
        auto* base = static_cast<std::uint8_t*>(Allocate(c.first));
        ASSERT_NE(base, nullptr) << c.name;
        void* second = Allocate(c.second);
        EXPECT_EQ(second != nullptr, c.secondSucceeds) << c.name;
        if (second) {
            // A successful second allocation starts right where the first one ended.
            EXPECT_EQ(static_cast<std::uint8_t*>(second), base + c.first) << c.name;
        }
        // A refused allocation adds nothing: in the "one byte past" case the count stays at 65000.
        EXPECT_EQ(vertex_.UsedBytes(1), c.first + (c.secondSucceeds ? c.second : 0)) << c.name;
    }
}

// GPU-particle reservations have a budget of their own (both buffers here): they never take
// room from the buffer being written, which another thread fills meanwhile.
TEST_F(FXVertexTest, ReservationsKeepTheirOwnBudgetApartFromTheWriteBuffer)
{
    ASSERT_EQ(vertex_.GpuBudget(), 2 * 65536);
    ASSERT_TRUE(vertex_.Reserve(70472));
    // With 70472 bytes reserved, the whole 65536 bytes of buffer 1 can still be allocated.
    EXPECT_NE(Allocate(65536), nullptr);
    EXPECT_EQ(vertex_.UsedBytes(1), 65536);
    // The budget left is 131072 - 70472 = 60600, so one byte more is refused and exactly 60600
    // fills it.
    EXPECT_FALSE(vertex_.Reserve(2 * 65536 - 70472 + 1));
    EXPECT_TRUE(vertex_.Reserve(2 * 65536 - 70472));
    EXPECT_EQ(vertex_.GpuReservedBytes(), 2 * 65536);
    vertex_.Unreserve(70472);
    EXPECT_EQ(vertex_.GpuReservedBytes(), 2 * 65536 - 70472);
    // Releasing far more than is reserved is expected to bring the count down to 0, not below.
    vertex_.Unreserve(1 << 30);
    EXPECT_EQ(vertex_.GpuReservedBytes(), 0);
    EXPECT_FALSE(vertex_.Reserve(-1));
}

TEST_F(FXVertexTest, ReservingOnOneThreadWhileAnotherAllocatesKeepsBothCountsExact)
{
    constexpr int kRounds = 20000;
    std::atomic<bool> go{false};
    std::thread reserver([&] {
        // Busy-waits so that the reserving loop and the allocating loop start together.
        while (!go.load()) {
        }
        for (int i = 0; i < kRounds; ++i) {
            if (vertex_.Reserve(4096)) {
                vertex_.Unreserve(4096);
            }
        }
    });
    std::int64_t allocated = 0;
    go.store(true);
    for (int i = 0; i < kRounds; ++i) {
        // A relock every 64 rounds keeps allocations in range: 64 * 1000 = 64000 is below 65536.
        if (i % 64 == 0) {
            ASSERT_TRUE(vertex_.Lock(1, 0));
            allocated = 0;
        }
        if (Allocate(1000)) {
            allocated += 1000;
        }
        // Checked after every allocation, so a reservation that leaked into the write count would
        // show at once.
        ASSERT_EQ(vertex_.UsedBytes(1), allocated);
    }
    reserver.join();
    // Every successful Reserve was paired with an Unreserve of the same size, so the final count
    // must be 0.
    EXPECT_EQ(vertex_.GpuReservedBytes(), 0);
}

TEST_F(FXVertexTest, AllocatingZeroBytesIsNullAndChangesNothing)
{
    ASSERT_NE(Allocate(100), nullptr);
    // A zero-byte request yields null and leaves the 100 bytes already counted untouched.
    EXPECT_EQ(Allocate(0), nullptr);
    EXPECT_EQ(vertex_.UsedBytes(1), 100);
}

TEST_F(FXVertexTest, AnUnlockedBufferAllocatesNothing)
{
    // With the buffers unlocked and released, there is no memory to hand out.
    vertex_.Unlock();
    vertex_.ReleaseBuffers();
    EXPECT_EQ(Allocate(16), nullptr);
}

TEST_F(FXVertexTest, BeginLeavesTheRowWord)
{
    pfx::VertexRowRecord row;
    row.byteCount = 96;
    row.rowWord = 0x1234;
    // Begin is expected to leave both the row word and the byte count as given.
    vertex_.Begin(row);
    EXPECT_EQ(row.rowWord, 0x1234u);
    EXPECT_EQ(row.byteCount, 96);
}

TEST(FXVertexPrimitiveTest, PrimitiveCountsByType)
{
    struct Case {
        std::uint32_t type;
        std::uint32_t vertices;
        std::uint32_t primitives;
    };
    // Seven vertices give 7 points, 3 lines, 6 strip lines, 2 triangles and 5 strip or fan
    // triangles. Types 7 and 0 lie outside the Direct3D 9 primitive types and give 0, and too few
    // vertices give 0 rather than a wrapped unsigned count.
    const Case cases[] = {
        {D3DPT_POINTLIST, 7, 7},     {D3DPT_LINELIST, 7, 3},     {D3DPT_LINESTRIP, 7, 6},
        {D3DPT_TRIANGLELIST, 7, 2},  {D3DPT_TRIANGLESTRIP, 7, 5}, {D3DPT_TRIANGLEFAN, 7, 5},
        {7, 7, 0},                   {0, 7, 0},                  {D3DPT_LINESTRIP, 0, 0},
        {D3DPT_TRIANGLESTRIP, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FXVertex::PrimitiveCount(c.type, c.vertices), c.primitives) << "type " << c.type;
    }
}

TEST_F(FXVertexTest, BindFillsTheRenderersTextureSlot)
{
    GX4::TextureHandle loaded = MakeTexture(1, 1, {0xFFFFFFFFu});
    Texture texture(loaded);
    pfx::DrawInfo info;
    pfx::RenderContext& context = pfx::RenderContext::Get();
    const struct {
        std::int32_t stage;
        int slot;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {5, 2}};
    for (const auto& c : cases) {
        context.Reset();
        texture.Bind(c.stage, info);
        // Exactly one slot, the expected one, may be filled.
        for (int slot = 0; slot < pfx::RenderContext::kTextureSlotCount; ++slot) {
            EXPECT_EQ(context.textureSlots[slot] != nullptr, slot == c.slot) << "stage " << c.stage;
        }
    }
    // Clears the shared context so this test's texture does not stay bound for later tests.
    context.Reset();
}

}  // namespace
}  // namespace Orrery
