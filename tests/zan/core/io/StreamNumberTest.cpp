#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "zan/core/io/MemoryFileIO.h"

namespace Zan {
namespace {

// Numbers go to a stream lowest byte first, whatever the machine, and come back the same.
TEST(StreamNumberTest, NumbersAreWrittenLowByteFirstAndReadBack)
{
    MemoryFileIO stream;
    ASSERT_TRUE(stream.WriteNumber(std::uint32_t{0x01020304}));
    ASSERT_TRUE(stream.WriteNumber(std::int32_t{-2}));
    ASSERT_TRUE(stream.WriteNumber(1.0f));
    const std::vector<std::uint8_t> expected = {0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(stream.Bytes(), expected);

    stream.Seek(0, 0);
    std::uint32_t word = 0;
    std::int32_t negative = 0;
    float one = 0.0f;
    EXPECT_TRUE(stream.ReadNumber(word));
    EXPECT_TRUE(stream.ReadNumber(negative));
    EXPECT_TRUE(stream.ReadNumber(one));
    EXPECT_EQ(word, 0x01020304u);
    EXPECT_EQ(negative, -2);
    EXPECT_EQ(one, 1.0f);
}

// A short read counts as a read: the bytes that arrived become the low bytes, the rest of the
// value stays; at the end nothing changes and the read fails.
TEST(StreamNumberTest, AShortReadReplacesOnlyTheBytesThatArrived)
{
    MemoryFileIO stream(std::vector<std::uint8_t>{0x11, 0x22});
    std::uint32_t value = 0xAABBCCDDu;
    EXPECT_TRUE(stream.ReadNumber(value));
    EXPECT_EQ(value, 0xAABB2211u);
    EXPECT_FALSE(stream.ReadNumber(value));
    EXPECT_EQ(value, 0xAABB2211u);
}

}  // namespace
}  // namespace Zan
