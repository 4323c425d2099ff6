#pragma once

#include <boost/signals2/signal.hpp>

namespace Orrery {

// The per-tick signal. Receivers run group 0 (input poll), group 1 (the scripts' global update
// function), then the ungrouped ones in the order they were connected. Connecting and
// disconnecting are thread-safe; a receiver connected while the signal fires runs at the next
// firing.
using UpdateSignal = boost::signals2::signal<void(), boost::signals2::optional_last_value<void>, int>;

// Update-signal groups.
inline constexpr int kInputPollGroup = 0;
inline constexpr int kGlobalUpdateGroup = 1;

}  // namespace Orrery
