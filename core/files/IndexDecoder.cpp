#include "core/files/IndexDecoder.h"

#include <algorithm>

namespace GX4 {
namespace {

// Block type 1 needs 00 01, at least this many FF bytes and a 00 before the payload.
constexpr std::uint32_t kMinPaddingBytes = 8;
constexpr std::uint32_t kMinBlockBytes = kMinPaddingBytes + 4;
constexpr std::uint32_t kMaxBlockBytes = 1024;

}  // namespace

IndexDecoder::IndexDecoder() : IndexDecoder(BuildPackageKey()) {}

IndexDecoder::IndexDecoder(const PackageKey& key)
    : blockSize_(key.blockSize), exponent_(key.exponent), modulus_(key.modulus)
{
    if (IsUsable()) {
        power_.emplace(blockSize_, exponent_, modulus_);
        work_.resize(blockSize_);
    }
}

bool IndexDecoder::IsUsable() const
{
    if (blockSize_ < kMinBlockBytes || blockSize_ > kMaxBlockBytes || modulus_ <= 1 || exponent_ < 1)
        return false;
    // Every result must fit the block.
    return msb(modulus_) < blockSize_ * 8;
}

int IndexDecoder::DecodeBlock(const std::uint8_t* block, std::uint8_t* payload, std::uint32_t* payloadLength)
{
    if (work_.empty())
        return -1;
    const std::uint32_t b = blockSize_;
    power_->Apply(block, work_.data());
    // The top byte of the B-byte result must be 0.
    if (work_[0] != 0)
        return -1;

    // E is the low B-1 bytes: E[i] = work_[i + 1].
    const std::uint8_t* e = work_.data() + 1;
    if (e[0] != 0x01)
        return -1;
    std::uint32_t padding = 0;
    while (padding < b - 2 && e[1 + padding] == 0xFF)
        ++padding;
    if (padding == b - 2 || e[1 + padding] != 0x00 || padding < kMinPaddingBytes)
        return -1;
    const std::uint32_t length = b - 3 - padding;
    std::copy(e + 2 + padding, e + 2 + padding + length, payload);
    if (payloadLength != nullptr)
        *payloadLength = length;
    return 0;
}

}  // namespace GX4
