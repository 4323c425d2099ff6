#pragma once

// The integer constant expression of a #if or #elif, after its macros are expanded: C's operators
// (unary + - ~ !, * / % + - << >> < > <= >= == != & ^ | && || and ?:) on 64-bit values, with
// integer literals in decimal, octal and hexadecimal and character constants ('A', '\n',
// '\x41'); a name left after expansion counts as 0. Parentheses, unary operators and the
// operands of ?: nest at most 256 deep, each counting once.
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
