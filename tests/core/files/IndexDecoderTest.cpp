/*
 * Checks that the index decoder verifies 64-byte blocks signed with the test key and enforces
 * their padding. A valid block is a zero byte, type 1, at least eight 0xFF bytes, a zero
 * separator, then the payload. Blocks are built in the clear, signed with the tool helper, and
 * decoded. DecodeBlock returns 0 and the payload length on success, and -1 otherwise. The file
 * also checks that the built-in key equals the key file's public half and that malformed keys are
 * unusable.
 */
#include "core/files/IndexDecoder.h"

#include "tests/core/files/ArchiveFixture.h"

#include <gtest/gtest.h>

namespace {

using Fixture::Bytes;
using Fixture::TestKey;

constexpr std::uint32_t kBlock = 64;

// 00 01, `padding` bytes of FF, 00, then the payload filling the rest of the block.
Bytes Padded(std::size_t padding, std::uint8_t first = 0x00, std::uint8_t type = 0x01, std::uint8_t separator = 0x00)
{
    // The 0x5A filler keeps payload bytes distinct from padding and from the zeroed output buffer.
    Bytes block(kBlock, 0x5A);
    block[0] = first;
    block[1] = type;
    for (std::size_t i = 0; i < padding; ++i)
        block[2 + i] = 0xFF;
    // When the padding runs to the end of the block there is no room for a separator, which the
    // "all FF" case relies on.
    if (2 + padding < kBlock)
        block[2 + padding] = separator;
    return block;
}

struct PaddingCase {
    const char* name;
    Bytes block;
    int result;
    std::uint32_t payloadLength;
};

TEST(IndexDecoder, PaddingRules)
{
    // The payload length is 64 minus 2 header bytes, the padding and the separator. Eight FF bytes
    // give 64 − 11 = 53. The 61-FF case puts the separator in the last byte, leaving an empty
    // payload that is still valid.
    const PaddingCase cases[] = {
        {"eight FF bytes", Padded(8), 0, kBlock - 11},
        {"fifty FF bytes", Padded(50), 0, kBlock - 53},
        {"seven FF bytes", Padded(7), -1, 0},
        {"non-zero first byte", Padded(8, 0x01), -1, 0},
        {"block type 2", Padded(8, 0x00, 0x02), -1, 0},
        {"separator not zero", Padded(8, 0x00, 0x01, 0x01), -1, 0},
        {"all FF, no separator", Padded(kBlock - 2), -1, 0},
        {"nothing but separator after FF", Padded(kBlock - 3), 0, 0},
    };
    GX4::IndexDecoder decoder(TestKey().publicKey);
    ASSERT_TRUE(decoder.IsUsable());
    for (const PaddingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes signed_ = GX4::Tools::SignIndexBlock(TestKey(), c.block);
        Bytes payload(kBlock, 0);
        std::uint32_t length = 0;
        EXPECT_EQ(decoder.DecodeBlock(signed_.data(), payload.data(), &length), c.result);
        if (c.result == 0) {
            ASSERT_EQ(length, c.payloadLength);
            // The payload is the tail of the block, copied to the start of the output.
            EXPECT_TRUE(std::equal(payload.begin(), payload.begin() + length, c.block.end() - length));
        }
    }
}

TEST(IndexDecoder, BlockOfAnotherKeyFails)
{
    const Bytes record = {1, 2, 3, 4};
    const Bytes foreign = GX4::Tools::SignIndexBlock(Fixture::OtherKey(), GX4::Tools::PadIndexRecord(record, kBlock));
    const Bytes own = GX4::Tools::SignIndexBlock(TestKey(), GX4::Tools::PadIndexRecord(record, kBlock));
    GX4::IndexDecoder decoder(TestKey().publicKey);
    Bytes payload(kBlock);
    // Without the length argument the call still returns the result code.
    EXPECT_EQ(decoder.DecodeBlock(foreign.data(), payload.data()), -1);
    EXPECT_EQ(decoder.DecodeBlock(own.data(), payload.data()), 0);
    // PadIndexRecord places the record so that the decoded payload begins with it.
    EXPECT_TRUE(std::equal(record.begin(), record.end(), payload.begin()));
}

TEST(IndexDecoder, DefaultKeyIsTheProgramKey)
{
    std::string error;
    // The key file is named by a macro defined outside this file. The error text is streamed into
    // the failure message.
    const auto built = GX4::Tools::LoadArchiveKeyFile(VIREO_ARCHIVE_KEY_FILE, error);
    ASSERT_TRUE(built) << error;
    const GX4::PackageKey key = GX4::BuildPackageKey();
    EXPECT_EQ(key.modulus, built->publicKey.modulus);
    EXPECT_EQ(key.exponent, built->publicKey.exponent);
    EXPECT_EQ(key.blockSize, built->publicKey.blockSize);
    if (!built->privateExponent)
        return;  // a release key file holds only the public half
    // A default-constructed decoder uses the program's built-in key.
    GX4::IndexDecoder decoder;
    const Bytes record = {9, 8, 7, 6};
    const Bytes block = GX4::Tools::SignIndexBlock(*built, GX4::Tools::PadIndexRecord(record, key.blockSize));
    Bytes payload(key.blockSize);
    EXPECT_EQ(decoder.DecodeBlock(block.data(), payload.data()), 0);
}

TEST(IndexDecoder, UnusableKeysDecodeNothing)
{
    GX4::PackageKey tiny;
    tiny.blockSize = 4;
    tiny.exponent = 3;
    tiny.modulus = 0xFFFFFFF;
    GX4::PackageKey zero = TestKey().publicKey;
    zero.modulus = 0;
    GX4::PackageKey narrow = TestKey().publicKey;
    narrow.blockSize = 32;  // the modulus does not fit the block
    // The cases are a 4-byte block, a zero modulus, and a 32-byte block too short for the 64-byte
    // modulus. Each is judged unusable at construction, and decoding then fails even on a zero
    // block.
    for (const GX4::PackageKey& key : {tiny, zero, narrow}) {
        GX4::IndexDecoder decoder(key);
        EXPECT_FALSE(decoder.IsUsable());
        Bytes block(kBlock), payload(kBlock);
        EXPECT_EQ(decoder.DecodeBlock(block.data(), payload.data()), -1);
    }
}

}  // namespace
