#pragma once

#include "core/files/PackageKey.h"
#include "core/files/PublicKeyPower.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace GX4 {

// Undoes the RSA private-key step of one archive index block and strips its PKCS #1 v1.5
// block-type-1 padding (00 01 FF..FF 00 payload, at least 8 bytes of FF).
class IndexDecoder {
public:
    // A decoder over the program's own key (BuildPackageKey).
    IndexDecoder();
    explicit IndexDecoder(const PackageKey& key);

    // False when the key cannot decode anything (block size too small or too large, modulus
    // not above 1); every DecodeBlock then fails.
    bool IsUsable() const;
    std::uint32_t BlockSize() const { return blockSize_; }

    // Decodes BlockSize() bytes at block into the payload at the start of payload (which holds
    // BlockSize() bytes). Returns 0 on success and -1 on failure; *payloadLength (when given)
    // receives the number of payload bytes.
    int DecodeBlock(const std::uint8_t* block, std::uint8_t* payload, std::uint32_t* payloadLength = nullptr);

private:
    std::uint32_t blockSize_ = 0;
    boost::multiprecision::cpp_int exponent_;
    boost::multiprecision::cpp_int modulus_;
    std::optional<PublicKeyPower> power_;  // only for a usable key
    std::vector<std::uint8_t> work_;
};

}  // namespace GX4
