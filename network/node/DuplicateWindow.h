#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_set>
#include <utility>

namespace Orrery {

// The sequence numbers one peer sent lately, so a resend of an acknowledged message is taken
// once. Entries expire in arrival order after a lifetime, and at most `capacity` are kept (the
// oldest gives way), so a peer inventing numbers costs constant work per message and bounded
// memory. Threads: one at a time (the transport's receive thread).
class DuplicateWindow {
public:
    DuplicateWindow(std::uint32_t lifetimeMs, std::size_t capacity) : lifetimeMs_(lifetimeMs), capacity_(capacity) {}

    // Forgets what is older than the lifetime at `now` (milliseconds).
    void Expire(std::uint32_t now);
    bool Contains(std::uint32_t sequence) const { return members_.count(sequence) != 0; }
    // Remembers a sequence not contained, arriving at `now`.
    void Remember(std::uint32_t sequence, std::uint32_t now);
    void Clear();
    std::size_t Size() const { return members_.size(); }

private:
    std::uint32_t lifetimeMs_;
    std::size_t capacity_;
    std::deque<std::pair<std::uint32_t, std::uint32_t>> arrivals_;  // sequence, time
    std::unordered_set<std::uint32_t> members_;
};

}  // namespace Orrery
