/*
 * Checks that GX4::PublicKeyPower gives, block for block, the same bytes as
 * GX4::PublicKeyPowerReference for the same block width, exponent and modulus. Each case builds
 * one PublicKeyPower and feeds it every block from Blocks, comparing each output with the
 * reference output. The cases cover both fixture keys, the test key's private exponent, tiny
 * exponents, and moduli whose width differs from the block or which are even.
 */
#include "core/files/PublicKeyPower.h"

#include "tests/core/files/ArchiveFixture.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using boost::multiprecision::cpp_int;
using Fixture::Bytes;

// One comparison. name labels failures through SCOPED_TRACE, and blockBytes is the width of every
// input and output block.
struct PowerCase {
    const char* name;
    std::uint32_t blockBytes;
    cpp_int exponent;
    cpp_int modulus;
};

cpp_int FromHex(const char* hex)
{
    // cpp_int reads a string as hexadecimal only with the "0x" prefix, so the bare digits in the
    // case table need it.
    return cpp_int(std::string("0x") + hex);
}

// Random blocks and the edge values (zero, one, all ones, the modulus itself and its
// neighbours), the last three often at or above the modulus.
std::vector<Bytes> Blocks(const PowerCase& c, std::uint32_t seed)
{
    std::vector<Bytes> blocks;
    // Seeded from the caller's argument, so every run yields the same blocks and a failure can be
    // repeated.
    std::mt19937 engine(seed);
    for (int i = 0; i < 200; ++i) {
        Bytes block(c.blockBytes);
        for (auto& byte : block)
            byte = static_cast<std::uint8_t>(engine());
        if (i % 3 == 0)
            block[0] = 0;  // below the modulus, as a genuine block is
        blocks.push_back(block);
    }
    const cpp_int edges[] = {0, 1, cpp_int(c.modulus - 1), c.modulus, cpp_int(c.modulus + 1),
                             cpp_int((cpp_int(1) << (8 * c.blockBytes)) - 1)};
    for (const cpp_int& value : edges) {
        Bytes block(c.blockBytes, 0);
        std::vector<std::uint8_t> digits;
        // export_bits writes the value most significant byte first, eight bits at a time, without
        // leading zeros. Copying those bytes to the end of the zeroed block right-aligns the value
        // as a big-endian number blockBytes wide.
        export_bits(value, std::back_inserter(digits), 8, true);
        std::copy(digits.begin(), digits.end(), block.end() - static_cast<std::ptrdiff_t>(digits.size()));
        blocks.push_back(block);
    }
    return blocks;
}

TEST(PublicKeyPower, MatchesTheGeneralPower)
{
    const auto& test = Fixture::TestKey();
    const auto& other = Fixture::OtherKey();
    const PowerCase cases[] = {
        {"test key", test.publicKey.blockSize, test.publicKey.exponent, test.publicKey.modulus},
        {"other key", other.publicKey.blockSize, other.publicKey.exponent, other.publicKey.modulus},
        {"private exponent", test.publicKey.blockSize, *test.privateExponent, test.publicKey.modulus},
        {"exponent 3", test.publicKey.blockSize, 3, test.publicKey.modulus},
        {"exponent 1", test.publicKey.blockSize, 1, test.publicKey.modulus},
        {"modulus narrower than the block", 64, 65537, FromHex("f123456789abcdef0123456789abcdef12345")},
        {"block not a whole number of limbs", 13, 65537, FromHex("c3a5f00d1234567890abcdef01")},
        {"one limb", 8, 17, FromHex("fffffffffffffffb")},
        {"even modulus", 16, 65537, FromHex("fedcba98765432100123456789abcdee")},
    };
    for (const PowerCase& c : cases) {
        SCOPED_TRACE(c.name);
        GX4::PublicKeyPower power(c.blockBytes, c.exponent, c.modulus);
        Bytes fast(c.blockBytes), reference(c.blockBytes);
        // The seed is the block width, so cases of equal width see identical random blocks.
        for (const Bytes& block : Blocks(c, c.blockBytes)) {
            power.Apply(block.data(), fast.data());
            GX4::PublicKeyPowerReference(c.blockBytes, c.exponent, c.modulus, block.data(), reference.data());
            ASSERT_EQ(fast, reference);
        }
    }
}

}  // namespace
