#pragma once

#include <cstddef>

namespace Host {

// Bytes of native stack left below the caller's frame on the calling thread (the stack grows
// down to the lowest address the thread's stack was given). Threads: any; each reads its own.
std::size_t StackRoomLeft();

}  // namespace Host
