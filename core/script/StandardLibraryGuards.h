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
// - regexp.match / search / capture (text): a text with no NUL byte (the library reads it up to
//   the first);
// - regexp(pattern): 1 to kMaxRegexpPatternBytes bytes, none of them NUL, not ending in a lone
//   backslash (the library takes the byte after a backslash whatever it is, past the string's
//   end after the last);
// - regexp(pattern) and its match, search and capture: RegexpStackNeed(pattern's bytes) of the
//   thread's stack left (CompiledRegexp.h), so a pattern the bound admits is refused on a thread
//   whose stack cannot hold its recursion;
// - regexp's functions (search, capture, match, subexpcount) on a constructed regexp instance
//   only, and its constructor on a new one only; blob's and file's constructors likewise on a
//   new instance of their own class only (the library's functions check their class, its
//   constructors do not);
// - newthread(function): a script function (the library reads a native one as a script's);
// - getstackinfos(level) and a thread's getstackinfos(level): a level not negative (a float by
//   its value; the library turned one beyond the integers negative); a level that is no number
//   goes to the library, whose own check names its type;
// - a thread's call, wakeup and wakeupthrow: kThreadRunStackReserve of the calling thread's stack
//   left (NativeCallStackLimit.h), checked before the library touches the thread, which stays as
//   it was.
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
