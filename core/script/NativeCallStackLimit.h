#pragma once

#include <cstddef>

namespace Orrery {

// A script makes the program recurse on the native stack wherever the library calls a script
// from native code (a metamethod, a sort's comparator, a function an engine call is given) and
// wherever one thread runs another: each thread counts only its own native calls, so the
// library's own limit of 100 never stops a chain of threads. Every call of a script function
// made from native code with less than kNativeCallStackReserve of the thread's stack left
// raises the script error "calls nested too deep for the native stack" instead, handled like
// any other.
//
// A thread's call, wakeup and wakeupthrow keep kThreadRunStackReserve (see
// StandardLibraryGuards.h): more, so that a chain of threads ends with their own error, naming
// the call, before the frames between them and the thread's first call reach this one.
//
// What one level between two checks takes is the library's frames and a native function's own
// (a few KiB; the regexp and the compiler check their own needs first), so the reserve keeps
// room for those and for the error's path under the sanitizers too. The depth reached is set by
// the thread's stack size (the main thread's by the shell's stack limit, the program's own
// threads by the default the system gives them); scripts can only use it up to the reserve.
//
// It holds for every machine of the process once this is linked in (CreateScriptVM is).
// Threads: any; it keeps no state but each thread's stack bounds.
inline constexpr std::size_t kNativeCallStackReserve = std::size_t{64} << 10;
inline constexpr std::size_t kThreadRunStackReserve = kNativeCallStackReserve + (std::size_t{32} << 10);

// True when the limit is in force (the library's entry was found to stand in front of).
bool NativeCallStackLimitActive();

}  // namespace Orrery
