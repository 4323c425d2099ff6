#include "core/files/Compression.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Compression, GrowingUncompressHonoursItsLimit)
{
    const std::vector<std::uint8_t> zeros(3000000, 0);
    std::vector<std::uint8_t> packed(GX4::CompressBound(3000000));
    packed.resize(GX4::Compress(zeros.data(), 3000000, packed.data(), static_cast<std::uint32_t>(packed.size())));
    ASSERT_FALSE(packed.empty());
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(GX4::UncompressGrowing(packed.data(), static_cast<std::uint32_t>(packed.size()), out, 3000000));
    EXPECT_EQ(out, zeros);
    EXPECT_FALSE(GX4::UncompressGrowing(packed.data(), static_cast<std::uint32_t>(packed.size()), out, 2999999));
    EXPECT_EQ(out.size(), 2999999u);
    // A stream cut short keeps what it produced.
    EXPECT_FALSE(GX4::UncompressGrowing(packed.data(), static_cast<std::uint32_t>(packed.size() / 2), out, 3000000));
    EXPECT_GT(out.size(), 0u);
}

}  // namespace
