#pragma once

#include <boost/multiprecision/cpp_int.hpp>

#include <cstdint>
#include <vector>

namespace GX4 {

// block^exponent mod modulus over big-endian blocks of a fixed width, the public-key step of
// archive index blocks. An odd modulus (every RSA modulus) runs in Montgomery form over 64-bit
// limbs, with no allocation per block; an even one falls back to the general big-integer power.
// One object belongs to one thread at a time (it keeps its scratch limbs).
class PublicKeyPower {
public:
    // blockBytes: the width of every block and result. The caller checks that the modulus is
    // above 1 and narrower than the block.
    PublicKeyPower(std::uint32_t blockBytes, const boost::multiprecision::cpp_int& exponent,
                   const boost::multiprecision::cpp_int& modulus);

    // Writes block^exponent mod modulus as blockBytes big-endian bytes to result.
    void Apply(const std::uint8_t* block, std::uint8_t* result);

private:
    using Limbs = std::vector<std::uint64_t>;

    using MultiplyFunction = void (*)(const std::uint64_t* a, const std::uint64_t* b, std::uint64_t* out,
                                      const std::uint64_t* modulus, std::uint64_t inverse, std::uint64_t* scratch,
                                      std::size_t limbCount);

    // out = a * b / R mod modulus, in Montgomery form.
    void Multiply(const std::uint64_t* a, const std::uint64_t* b, std::uint64_t* out);

    std::uint32_t blockBytes_;
    boost::multiprecision::cpp_int exponent_;
    boost::multiprecision::cpp_int modulus_;
    bool montgomery_ = false;
    std::size_t limbCount_ = 0;
    std::uint64_t inverse_ = 0;  // -modulus^-1 mod 2^64
    MultiplyFunction multiply_ = nullptr;
    std::vector<bool> exponentBits_;  // most significant first, from the top set bit
    Limbs modulusLimbs_, rSquared_, one_, base_, accumulator_, product_;
};

// The general big-integer form of the same step: the reference the fast form is tested against.
void PublicKeyPowerReference(std::uint32_t blockBytes, const boost::multiprecision::cpp_int& exponent,
                             const boost::multiprecision::cpp_int& modulus, const std::uint8_t* block,
                             std::uint8_t* result);

}  // namespace GX4
