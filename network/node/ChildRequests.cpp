/*
 * Each slot's state is one atomic word (request number shifted up, waiting bit low), changed only
 * by compare-and-swap, so the transport's report and the game thread's answer never both act on
 * one request.
 */
#include "network/node/ChildRequests.h"

namespace Orrery {

std::uint32_t ChildRequests::Asked(std::uint32_t childIndex)
{
    if (childIndex >= words_.size()) return 0;
    std::uint32_t word = words_[childIndex].load();
    std::uint32_t next;
    do {
        // Word 5 (number 2, waiting) becomes 7 (number 3, waiting): a newer request replaces an
        // unanswered one.
        next = (((word >> 1) + 1) << 1) | kWaiting;
    } while (!words_[childIndex].compare_exchange_weak(word, next));
    return next >> 1;
}

bool ChildRequests::EndedUnanswered(std::uint32_t childIndex)
{
    if (childIndex >= words_.size()) return false;
    std::uint32_t word = words_[childIndex].load();
    while ((word & kWaiting) != 0) {
        if (words_[childIndex].compare_exchange_weak(word, word & ~kWaiting)) return true;
    }
    return false;
}

bool ChildRequests::Ended(std::uint32_t childIndex, std::uint32_t number) const
{
    return childIndex >= words_.size() || words_[childIndex].load() != ((number << 1) | kWaiting);
}

bool ChildRequests::Answered(std::uint32_t childIndex, std::uint32_t number)
{
    if (childIndex >= words_.size()) return false;
    std::uint32_t expected = (number << 1) | kWaiting;
    // Fails once the bit was cleared or the number moved on.
    return words_[childIndex].compare_exchange_strong(expected, number << 1);
}

void ChildRequests::Clear()
{
    for (auto& word : words_) word = 0;
}

}  // namespace Orrery
