#pragma once

#include <squirrel.h>
#include <sqstdstring.h>

#include <cstddef>

namespace Orrery {

// The library compiles a regexp pattern, and matches a text with it, by recursing once an
// element of the pattern: measured with the library alone over 8,500 patterns of 4,096 bytes
// (every run of one to three of the pattern's special bytes and nested groups of each kind),
// compiling takes at most 128 bytes of native stack a byte of pattern (a run of open
// parentheses; `()()()...` 104, literals and anchors 80) and matching at most 64 (nested
// groups), whatever the text's length. A call is refused unless the thread has this much left
// (see RegexpStackNeed): the pattern's bytes at kRegexpStackPerPatternByte, a quarter more than
// the worst measured, and kRegexpCallStackReserve for the frames around the library's (the
// guard, the library's function, the error's path).
inline constexpr std::size_t kRegexpStackPerPatternByte = 160;
inline constexpr std::size_t kRegexpCallStackReserve = std::size_t{32} << 10;

std::size_t RegexpStackNeed(SQInteger patternBytes);

// What a regexp instance holds once its constructor has run, in place of the library's compiled
// pattern alone: the pattern's length, which a match needs to know its stack, kept where no
// script can reach it. Threads: the one running the machine.
struct CompiledRegexp {
    SQRex* compiled;
    SQInteger patternBytes;
    SQRELEASEHOOK libraryRelease;  // what the library set to free its pattern
};

// After the library's constructor compiled a pattern of patternBytes into the instance at stack
// index 1: the instance holds a CompiledRegexp instead, freed with it.
void KeepCompiledRegexp(HSQUIRRELVM v, SQInteger patternBytes);

// Calls the library's regexp function at stack index original with the call's own arguments,
// the instance at index 1 (holding regexp) showing the library its own compiled pattern for the
// call's length (the library's functions call no script, so nothing else sees it meanwhile).
SQInteger CallOnCompiledRegexp(HSQUIRRELVM v, CompiledRegexp& regexp, SQInteger original, SQInteger arguments);

}  // namespace Orrery
