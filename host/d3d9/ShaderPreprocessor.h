#pragma once

// The preprocessor the shader assembler runs over its source first, with no macros defined
// beforehand and no include handler (as the graphics backend calls it): spliced lines
// (a backslash at the end), comments (//, ; and /* */), #define (with and without parameters),
// #undef, #if, #ifdef, #ifndef, #elif, #else, #endif (with defined and integer expressions),
// #error (refuses the source), #line (changes the numbers the assembler's messages name) and
// #pragma (ignored). #include finds no file and refuses the source. __LINE__ is the number of the
// line it stands on. A block comment the source does not close refuses it, at the comment's line.
//
// A source longer than 1 MiB is refused, and so is one whose lines pass 1 MiB once expanded, and
// one whose #if, #ifdef and #ifndef groups nest more than 64 deep.
//
// Threads: pure functions, any thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Host::ShaderPreprocessor {

inline constexpr std::size_t kMostSourceBytes = std::size_t{1} << 20;

// One line for the assembler, under the number its messages give it.
struct Line {
    int number = 0;
    std::string text;
};

// The lines of the source that are not directives and lie in groups that are kept, their macros
// expanded; blank lines are left out. False with the reason ("line N: ..." where a line is at
// fault) when the source is refused.
bool Preprocess(std::string_view source, std::vector<Line>& out, std::string& error);

}  // namespace Host::ShaderPreprocessor
