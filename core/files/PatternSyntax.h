#pragma once

#include <string>
#include <string_view>

namespace GX4 {

// File-name patterns are ECMAScript regular expressions, compiled by a library whose grammar is
// a superset (Perl's extensions: possessive quantifiers, comments, atomic and conditional groups,
// recursion, inline options, \A \z \Q...\E and the like). Some of those extensions send its
// parser into loops that never end, and all of them would make a pattern mean something
// ECMAScript does not, so they are refused before the library sees the pattern. And where the
// two grammars read the same ECMAScript differently (\v, \u00XX, '.', a class that begins with
// ']'), the pattern is rewritten into the library's form of the ECMAScript meaning.
//
// Why the pattern uses a construct ECMAScript lacks, or null with `out` holding the pattern in
// the library's grammar. One pass over the pattern, so refusing costs no more than reading it.
// Malformed ECMAScript (an unclosed group, say) passes here and is refused by the compiler.
const char* TranslatePattern(std::string_view pattern, std::string& out);

}  // namespace GX4
