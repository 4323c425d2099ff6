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

// The source is the whole stream: a stream that ends before the source does, whether other bytes
// or a second stream follow it, is not a whole stream of that length.
TEST(Compression, GrowingUncompressTakesTheWholeSourceAsTheStream)
{
    const std::vector<std::uint8_t> text(5000, 'v');
    std::vector<std::uint8_t> packed(GX4::CompressBound(5000));
    packed.resize(GX4::Compress(text.data(), 5000, packed.data(), static_cast<std::uint32_t>(packed.size())));
    ASSERT_FALSE(packed.empty());
    const std::vector<std::uint8_t> seven = {1, 2, 3, 4, 5, 6, 7};
    for (const auto& after : {seven, packed}) {
        std::vector<std::uint8_t> source = packed;
        source.insert(source.end(), after.begin(), after.end());
        std::vector<std::uint8_t> out;
        EXPECT_FALSE(GX4::UncompressGrowing(source.data(), static_cast<std::uint32_t>(source.size()), out, 100000))
            << after.size() << " bytes after";
    }
}

}  // namespace
