#pragma once

// The integer constant expression of a #if or #elif, after its macros are expanded: C's operators
// (unary + - ~ !, * / % + - << >> < > <= >= == != & ^ | && || and ?:) on 64-bit values, with
// integer literals in decimal, octal and hexadecimal; a name left after expansion counts as 0.
// The side && || ?: do not take is not evaluated (a division by zero there is no error).
//
// Threads: pure functions, any thread.

#include <string>
#include <vector>

#include "host/d3d9/ShaderPreprocessorTokens.h"

namespace Host::ShaderPreprocessor {

// False with the reason when the tokens are no such expression.
bool Evaluate(const std::vector<Token>& tokens, long long& value, std::string& error);

}  // namespace Host::ShaderPreprocessor
