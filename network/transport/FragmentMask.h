#pragma once

#include <cstdint>
#include <vector>

namespace GX4 {

// Which fragments of a message have arrived. Bit positions from the fragment count up to the end
// of the last word start set, so the message is complete when every word is all ones.
class FragmentMask {
public:
    FragmentMask() = default;
    explicit FragmentMask(std::uint32_t count);

    bool Empty() const { return words_.empty(); }
    std::uint32_t Count() const { return count_; }
    bool Has(std::uint32_t index) const;
    void Set(std::uint32_t index);
    bool Complete() const;
    const std::vector<std::uint32_t>& Words() const { return words_; }

private:
    std::uint32_t count_ = 0;
    std::vector<std::uint32_t> words_;
};

// How a message of a given length is cut: pieces of 512 bytes, at most 128; an empty message is
// one empty piece.
struct FragmentPiece {
    std::uint16_t offset;
    std::uint16_t end;
    std::uint8_t index;
    std::uint8_t count;
};

constexpr std::uint32_t kFragmentBytes = 512;
constexpr std::uint32_t kLargestMessage = 65535;
constexpr std::uint32_t kMostFragments = 128;

std::uint32_t FragmentCount(std::uint32_t length);
FragmentPiece FragmentAt(std::uint32_t length, std::uint32_t index);
// True when a received header describes exactly the piece this cutting gives its index.
bool IsWellFormedPiece(std::uint32_t offset, std::uint32_t end, std::uint32_t total, std::uint32_t index,
                       std::uint32_t count);

}  // namespace GX4
