#pragma once

// Win32 file-name wildcards: '*' stands for any run of characters, '?' for one character, and
// a pattern that ends in ".*" also matches a name without a dot. Names and patterns are code page
// 932 text read by their characters (one or two bytes, as Cp932CharBytes reads them); only
// single-byte ASCII letters match without regard to case. Time grows with the name's length
// times the pattern's, however many stars the pattern holds.
//
// Any thread: a plain function of its arguments.

namespace Host {

bool MatchesWildcard(const char* pattern, const char* name);

}  // namespace Host
