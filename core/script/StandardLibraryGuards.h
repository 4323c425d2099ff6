#pragma once

#include <squirrel.h>

namespace Orrery {

// The script library's own functions trust the sizes, counts and positions a script gives them:
// a size no memory can back, or a negative one, ends the process in the library. These guards
// stand in front of every such call and raise a script error naming the call instead; the
// script's try/catch sees it and the machine goes on. Values inside the bounds reach the
// library's function unchanged, and its own errors stay as they were.
//
// Bounds:
// - a blob's size (blob(size), blob.resize(size)): 0 to kMaxScriptBlobBytes;
// - an array's length (array(length[, fill]), array.resize(length[, fill])): 0 to
//   kMaxScriptArrayLength elements (16 bytes each: the same gibibyte);
// - readblob(size) on a stream (blob, file): not negative (a larger size reads what is left);
// - regexp.search / regexp.capture (text, start): start from 0 to the text's length;
// - regexp(pattern): 1 to kMaxRegexpPatternBytes bytes, none of them NUL; the library compiles
//   and matches by recursing once an element of the pattern (at most about 100 bytes of native
//   stack a byte of pattern, so the bound keeps it under half a mebibyte);
// - regexp's functions (search, capture, match, subexpcount) on a constructed regexp instance
//   only, and its constructor on a new one only;
// - newthread(function): a script function (the library reads a native one as a script's);
// - getstackinfos(level): not negative.
// A float argument is checked by its value before the library turns it into an integer.
//
// escape(text) hands the library only runs of bytes below 0x80 (it overruns its buffer on the
// others); the code page's characters pass through as they are, so ASCII text escapes exactly
// as before and a character such as 0x95 0x5C stays whole.
inline constexpr SQInteger kMaxScriptBlobBytes = SQInteger{1} << 30;
inline constexpr SQInteger kMaxScriptArrayLength = SQInteger{1} << 26;
inline constexpr SQInteger kMaxRegexpPatternBytes = 4096;

// Puts the guards in front of the standard library functions registered in v's root table
// (call after registering them, before any script runs). Threads: the one making the machine.
void GuardStandardLibraries(HSQUIRRELVM v);

}  // namespace Orrery
