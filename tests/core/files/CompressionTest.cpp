/*
 * Round-trips text through GX4::Compress and GX4::Uncompress and checks that every failure is
 * reported as a zero length rather than a partial result.
 */
#include "core/files/Compression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Compression, RoundTrip)
{
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "line " + std::to_string(i) + "\n";
    // The destination is larger than the input, so a compressible text can never run out of room.
    std::vector<unsigned char> packed(text.size() + 1024);
    const auto n = GX4::Compress(text.data(), static_cast<std::uint32_t>(text.size()), packed.data(),
                                 static_cast<std::uint32_t>(packed.size()));
    ASSERT_GT(n, 0u);
    // A thousand similar lines must come out smaller than they went in.
    ASSERT_LT(n, text.size());
    std::string back(text.size(), '\0');
    EXPECT_EQ(GX4::Uncompress(packed.data(), n, back.data(), static_cast<std::uint32_t>(back.size())), text.size());
    EXPECT_EQ(back, text);
}

TEST(Compression, FailuresGiveZero)
{
    const std::string text(5000, 'x');
    std::vector<unsigned char> packed(64);
    // 5000 identical bytes fit in 64, giving a valid stream for the size check below.
    const auto n = GX4::Compress(text.data(), 5000, packed.data(), 64);
    ASSERT_GT(n, 0u);
    // Too small a destination for the output.
    std::string small(100, '\0');
    EXPECT_EQ(GX4::Uncompress(packed.data(), n, small.data(), 100), 0u);
    unsigned char tiny[4];
    // Four bytes cannot hold any stream, so Compress must report 0.
    EXPECT_EQ(GX4::Compress(text.data(), 5000, tiny, 4), 0u);
    // Not a zlib stream.
    const char junk[] = "not zlib at all";
    // sizeof includes the terminating zero, so all 16 bytes are passed.
    EXPECT_EQ(GX4::Uncompress(junk, sizeof junk, small.data(), 100), 0u);
}

}  // namespace
