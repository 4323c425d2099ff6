#pragma once

#include <string_view>

namespace GX4 {

// File-name patterns are ECMAScript regular expressions, compiled by a library whose grammar is
// a superset (Perl's extensions: possessive quantifiers, comments, atomic and conditional groups,
// recursion, inline options, \A \z \Q...\E and the like). Some of those extensions send its
// parser into loops that never end, and all of them would make a pattern mean something
// ECMAScript does not, so they are refused before the library sees the pattern.
//
// Why the pattern uses a construct ECMAScript lacks, or null. One pass over the pattern, so
// refusing costs no more than reading it. Malformed ECMAScript (an unclosed group, say) passes
// here and is refused by the compiler.
const char* ForeignPatternConstruct(std::string_view pattern);

}  // namespace GX4
