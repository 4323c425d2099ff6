#pragma once

#include <cstdint>

namespace Orrery {

// Runaway recursion in a script would grow the machine's stack until memory runs out: every
// call that would take a machine's stack past this many slots (16 bytes each) raises the
// script error "stack overflow" instead, handled like any other. A small script function takes
// 3 to 10 slots, so the limit lies near 100,000 or more such frames.
//
// It holds for every machine of the process once this is linked in (CreateScriptVM is).
// Threads: any; it keeps no state.
inline constexpr std::int64_t kMaxScriptStackSlots = std::int64_t{1} << 20;

// True when the limit is in force (the library's frame entry was found to stand in front of).
bool ScriptStackLimitActive();

}  // namespace Orrery
