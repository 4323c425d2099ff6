#include "core/files/PublicKeyPower.h"

#include <algorithm>
#include <iterator>

namespace GX4 {
namespace {

using boost::multiprecision::cpp_int;
using Wide = unsigned __int128;

constexpr unsigned kLimbBits = 64;

// Every block takes the same path through the limb arithmetic, so a fuzzer's coverage hooks
// learn nothing there; in the fuzz build they were most of the time spent checking and signing
// index blocks.
#if defined(__clang__)
#define VIREO_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define VIREO_NO_COVERAGE
#endif

void ToLimbs(const cpp_int& value, std::vector<std::uint64_t>& limbs)
{
    std::fill(limbs.begin(), limbs.end(), 0);
    std::vector<std::uint64_t> digits;
    export_bits(value, std::back_inserter(digits), kLimbBits, false);  // least significant first
    std::copy_n(digits.begin(), std::min(digits.size(), limbs.size()), limbs.begin());
}

// Big-endian bytes into little-endian limbs; limbs.size() * 8 >= byteCount.
void BytesToLimbs(const std::uint8_t* bytes, std::uint32_t byteCount, std::uint64_t* limbs, std::size_t limbCount)
{
    std::fill_n(limbs, limbCount, 0);
    for (std::uint32_t i = 0; i < byteCount; ++i) {
        const std::uint32_t fromEnd = byteCount - 1 - i;
        limbs[fromEnd / 8] |= std::uint64_t{bytes[i]} << (8 * (fromEnd % 8));
    }
}

void LimbsToBytes(const std::uint64_t* limbs, std::uint8_t* bytes, std::uint32_t byteCount)
{
    for (std::uint32_t i = 0; i < byteCount; ++i) {
        const std::uint32_t fromEnd = byteCount - 1 - i;
        bytes[i] = static_cast<std::uint8_t>(limbs[fromEnd / 8] >> (8 * (fromEnd % 8)));
    }
}

// out = a * b / R mod m over n limbs (coarsely interleaved form), t: n scratch limbs. a may be
// any value below R when b is below m; the result is always below m. out may alias a or b.
// Fixed is the limb count when known at compile time (0: take n), so common widths unroll.
template <std::size_t Fixed>
VIREO_NO_COVERAGE void MontgomeryMultiply(const std::uint64_t* a, const std::uint64_t* b, std::uint64_t* out, const std::uint64_t* m,
                        std::uint64_t inverse, std::uint64_t* t, std::size_t runtimeCount)
{
    const std::size_t n = Fixed != 0 ? Fixed : runtimeCount;
    for (std::size_t j = 0; j < n; ++j)  // not fill_n, whose own copy would carry the hooks
        t[j] = 0;
    std::uint64_t top = 0;  // the limb above t
    for (std::size_t i = 0; i < n; ++i) {
        Wide carry = 0;
        for (std::size_t j = 0; j < n; ++j) {
            carry += Wide{a[j]} * b[i] + t[j];
            t[j] = static_cast<std::uint64_t>(carry);
            carry >>= kLimbBits;
        }
        Wide high = Wide{top} + carry;
        const std::uint64_t q = t[0] * inverse;
        carry = (Wide{q} * m[0] + t[0]) >> kLimbBits;
        for (std::size_t j = 1; j < n; ++j) {
            carry += Wide{q} * m[j] + t[j];
            t[j - 1] = static_cast<std::uint64_t>(carry);
            carry >>= kLimbBits;
        }
        high += carry;
        t[n - 1] = static_cast<std::uint64_t>(high);
        top = static_cast<std::uint64_t>(high >> kLimbBits);
    }
    // t < 2m: subtract once when it is not below.
    bool subtract = top != 0;
    if (!subtract) {
        subtract = true;  // equal counts as not below
        for (std::size_t j = n; j-- > 0;) {
            if (t[j] != m[j]) {
                subtract = t[j] > m[j];
                break;
            }
        }
    }
    if (subtract) {
        std::uint64_t borrow = 0;
        for (std::size_t j = 0; j < n; ++j) {
            const Wide difference = Wide{t[j]} - m[j] - borrow;
            t[j] = static_cast<std::uint64_t>(difference);
            borrow = static_cast<std::uint64_t>(difference >> kLimbBits) & 1;
        }
    }
    std::copy_n(t, n, out);
}

}  // namespace

PublicKeyPower::PublicKeyPower(std::uint32_t blockBytes, const cpp_int& exponent, const cpp_int& modulus)
    : blockBytes_(blockBytes), exponent_(exponent), modulus_(modulus)
{
    if (modulus <= 1 || !bit_test(modulus, 0) || exponent < 1 || msb(modulus) >= blockBytes * 8)
        return;
    // R = 2^(64 * limbs) covers every block value, so a block need not be reduced first.
    limbCount_ = (blockBytes + 7) / 8;
    for (Limbs* limbs : {&modulusLimbs_, &rSquared_, &one_, &base_, &accumulator_, &product_})
        limbs->assign(limbCount_, 0);
    ToLimbs(modulus, modulusLimbs_);
    const cpp_int r = cpp_int(1) << (kLimbBits * limbCount_);
    ToLimbs((r * r) % modulus, rSquared_);
    one_[0] = 1;

    // Newton's iteration doubles the correct low bits of the inverse each step.
    std::uint64_t inverse = 1;
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - modulusLimbs_[0] * inverse;
    inverse_ = 0 - inverse;

    for (std::size_t bit = msb(exponent) + 1; bit-- > 0;)
        exponentBits_.push_back(bit_test(exponent, static_cast<unsigned>(bit)));
    switch (limbCount_) {
    case 8: multiply_ = &MontgomeryMultiply<8>; break;     // 512 bits
    case 16: multiply_ = &MontgomeryMultiply<16>; break;   // 1024 bits
    case 32: multiply_ = &MontgomeryMultiply<32>; break;   // 2048 bits
    default: multiply_ = &MontgomeryMultiply<0>; break;
    }
    montgomery_ = true;
}

void PublicKeyPower::Multiply(const std::uint64_t* a, const std::uint64_t* b, std::uint64_t* out)
{
    multiply_(a, b, out, modulusLimbs_.data(), inverse_, product_.data(), limbCount_);
}

void PublicKeyPower::Apply(const std::uint8_t* block, std::uint8_t* result)
{
    if (!montgomery_) {
        PublicKeyPowerReference(blockBytes_, exponent_, modulus_, block, result);
        return;
    }
    BytesToLimbs(block, blockBytes_, base_.data(), limbCount_);
    Multiply(base_.data(), rSquared_.data(), base_.data());  // into Montgomery form
    std::copy(base_.begin(), base_.end(), accumulator_.begin());
    for (std::size_t i = 1; i < exponentBits_.size(); ++i) {
        Multiply(accumulator_.data(), accumulator_.data(), accumulator_.data());
        if (exponentBits_[i])
            Multiply(accumulator_.data(), base_.data(), accumulator_.data());
    }
    Multiply(accumulator_.data(), one_.data(), accumulator_.data());  // out of it
    LimbsToBytes(accumulator_.data(), result, blockBytes_);
}

void PublicKeyPowerReference(std::uint32_t blockBytes, const cpp_int& exponent, const cpp_int& modulus,
                             const std::uint8_t* block, std::uint8_t* result)
{
    cpp_int value;
    import_bits(value, block, block + blockBytes, 8, true);
    const cpp_int power = powm(value, exponent, modulus);
    std::vector<std::uint8_t> digits;
    export_bits(power, std::back_inserter(digits), 8, true);
    std::fill_n(result, blockBytes, 0);
    const std::size_t kept = std::min<std::size_t>(digits.size(), blockBytes);
    std::copy(digits.end() - static_cast<std::ptrdiff_t>(kept), digits.end(), result + (blockBytes - kept));
}

}  // namespace GX4
