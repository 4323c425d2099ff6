#pragma once

#include <cstddef>

namespace Orrery {

// The script compiler reads nested source by recursing on the native stack, a few hundred bytes
// a level (about 10,000 nested parentheses fill a thread's 8 MiB). Every expression, statement
// and prefixed term it enters with less than this much of the thread's stack left is a compile
// error ("source nested too deep") instead, reported like any other, with its line and column.
//
// It holds for every compile of the process once this is linked in (CreateScriptVM is).
// Threads: any; it keeps no state but each thread's stack bounds.
inline constexpr std::size_t kCompilerStackReserve = std::size_t{256} << 10;

// True when the limit is in force (the compiler's entries were found to stand in front of).
bool CompilerStackLimitActive();

}  // namespace Orrery
