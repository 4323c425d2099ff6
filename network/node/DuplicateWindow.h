#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>

namespace Orrery {

// The sequence numbers one peer's messages on a link took, so a resend of one is known as a copy
// however late it comes. The window holds the `horizon` highest numbers taken; a number at or
// below the highest it let go of is behind it. A sender numbers at most `horizon` messages on the
// link from the oldest one still awaiting its answer (PeerLink::NumberSend), so whatever is behind
// the window is never sent again: one horizon, counted in messages, whatever either end's ticks
// or the path's delays. A peer inventing numbers costs logarithmic work per message and bounded
// memory. Threads: one at a time (the transport's receive thread).
class DuplicateWindow {
public:
    enum class Seen { New, Copy, Behind };

    explicit DuplicateWindow(std::size_t horizon) : horizon_(horizon) {}

    Seen Check(std::uint32_t sequence) const;
    // Remembers a sequence found New.
    void Remember(std::uint32_t sequence);
    void Clear();
    std::size_t Size() const { return taken_.size(); }

private:
    // Numbers run on past 2^32: each is placed next to the highest taken so far.
    std::int64_t Unwrap(std::uint32_t sequence) const;

    std::size_t horizon_;
    std::set<std::int64_t> taken_;
    std::optional<std::int64_t> floor_;  // the highest number let go of
};

}  // namespace Orrery
