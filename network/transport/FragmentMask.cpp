/*
 * Tracks arrived fragments as bits in 32-bit words and fixes how a message is cut into 512-byte
 * pieces. IsWellFormedPiece checks a received header against that cutting.
 */
#include "network/transport/FragmentMask.h"

#include <algorithm>

namespace GX4 {

FragmentMask::FragmentMask(std::uint32_t count) : count_(count), words_((count + 31) / 32, 0)
{
    // Example: count 40 needs 2 words and sets bits 40 to 63, so Complete waits only on bits 0 to
    // 39. Count 0 gives no words, so the mask stays empty and is never complete.
    for (std::uint32_t bit = count; bit < words_.size() * 32; ++bit) {
        words_[bit / 32] |= 1u << (bit % 32);
    }
}

bool FragmentMask::Has(std::uint32_t index) const
{
    return index / 32 < words_.size() && (words_[index / 32] >> (index % 32) & 1u) != 0;
}

void FragmentMask::Set(std::uint32_t index)
{
    if (index / 32 < words_.size()) {
        words_[index / 32] |= 1u << (index % 32);
    }
}

bool FragmentMask::Complete() const
{
    return !words_.empty() && std::all_of(words_.begin(), words_.end(), [](std::uint32_t w) { return w == ~0u; });
}

std::uint32_t FragmentCount(std::uint32_t length)
{
    // 1024 bytes give 2 pieces and 1025 give 3. 65535 gives 128, so each offset and end fits 16
    // bits and each index fits 8.
    return length == 0 ? 1 : (length + kFragmentBytes - 1) / kFragmentBytes;
}

FragmentPiece FragmentAt(std::uint32_t length, std::uint32_t index)
{
    const std::uint32_t offset = index * kFragmentBytes;
    const std::uint32_t end = std::min(offset + kFragmentBytes, length);
    return FragmentPiece{static_cast<std::uint16_t>(offset), static_cast<std::uint16_t>(end),
                         static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(FragmentCount(length))};
}

bool IsWellFormedPiece(std::uint32_t offset, std::uint32_t end, std::uint32_t total, std::uint32_t index,
                       std::uint32_t count)
{
    if (total > kLargestMessage || count != FragmentCount(total) || index >= count) {
        return false;
    }
    const FragmentPiece piece = FragmentAt(total, index);
    return offset == piece.offset && end == piece.end;
}

}  // namespace GX4
