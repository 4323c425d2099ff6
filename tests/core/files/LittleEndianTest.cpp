/*
 * Checks the little-endian load and store helpers on fixed byte arrays. The loads cover unsigned,
 * signed, enum, 64-bit and floating-point reads, and the stores are checked by reading 16- and
 * 32-bit values back.
 */
#include "core/files/LittleEndian.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace GX4 {
namespace {

enum class Tag : std::uint16_t { kLow = 0x0102, kHigh = 0xFE01 };

// The same bytes read as every width and kind: the lowest byte comes first, signs and float
// bits survive, and no width reads a byte beyond its own.
TEST(LittleEndianTest, NumbersOfEveryWidthReadLowByteFirst)
{
    const std::uint8_t bytes[8] = {0x01, 0xFE, 0x00, 0x80, 0x00, 0x00, 0xF0, 0xBF};

    EXPECT_EQ(LoadLittle<std::uint8_t>(bytes), 0x01u);
    // 0xFE read as a signed byte is −2.
    EXPECT_EQ(LoadLittle<std::int8_t>(bytes + 1), -2);
    EXPECT_EQ(LoadU16(bytes), 0xFE01u);
    EXPECT_EQ(LoadLittle<std::int16_t>(bytes), static_cast<std::int16_t>(0xFE01));
    EXPECT_EQ(LoadLittle<Tag>(bytes), Tag::kHigh);
    // Bytes 01 FE 00 80 read low byte first give 0x8000FE01.
    EXPECT_EQ(LoadU32(bytes), 0x8000FE01u);
    EXPECT_EQ(LoadLittle<std::uint32_t>(bytes), LoadU32(bytes));
    EXPECT_EQ(LoadLittle<std::int32_t>(bytes), static_cast<std::int32_t>(0x8000FE01u));
    // The 64-bit read takes all eight bytes, so the last two, F0 BF, become the top of the value.
    EXPECT_EQ(LoadLittle<std::uint64_t>(bytes), 0xBFF000008000FE01ull);

    const std::uint8_t minusOneAndAHalf[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0xBF};
    // Bytes F8 BF at the top form the IEEE 754 pattern of −1.5. The four bytes below form 0.25 as
    // a float.
    EXPECT_EQ(LoadLittle<double>(minusOneAndAHalf), -1.5);
    const std::uint8_t quarter[4] = {0x00, 0x00, 0x80, 0x3E};
    EXPECT_EQ(LoadF32(quarter), 0.25f);
    EXPECT_EQ(LoadLittle<float>(quarter), 0.25f);
    // 0x7FC00000 is a NaN pattern, and NaN never compares equal, so isnan is checked instead.
    EXPECT_TRUE(std::isnan(FloatFromBits(0x7FC00000u)));
}

TEST(LittleEndianTest, StoresReadBackThroughTheLoads)
{
    std::uint8_t bytes[4] = {};
    StoreU16(bytes, 0xBEEF);
    EXPECT_EQ(bytes[0], 0xEF);
    EXPECT_EQ(bytes[1], 0xBE);
    EXPECT_EQ(LoadU16(bytes), 0xBEEFu);
    // 0xFFFFFFFE differs from the all-ones value only in its low byte, which catches a store that
    // swaps byte order.
    StoreU32(bytes, std::numeric_limits<std::uint32_t>::max() - 1);
    EXPECT_EQ(LoadU32(bytes), std::numeric_limits<std::uint32_t>::max() - 1);
}

}  // namespace
}  // namespace GX4
