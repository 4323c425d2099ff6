#pragma once

// The tokens of the shader preprocessor: one line of source (comments already gone) cut into
// identifiers, numbers, quoted texts and punctuators, and tokens joined back into a line.
//
// Threads: pure functions, any thread.

#include <string>
#include <string_view>
#include <vector>

namespace Host::ShaderPreprocessor {

struct Macro;

// The macros a token came out of: it is not expanded again inside them.
struct HideNode {
    const Macro* macro;
    const HideNode* next;
};

enum class TokenKind : unsigned char { Identifier, Number, Text, Punctuator, Other, Placemarker };

struct Token {
    std::string_view text;  // points into the line, a macro's body or the expander's own store
    const HideNode* hide = nullptr;
    TokenKind kind = TokenKind::Other;
    bool space = false;  // whitespace stood before it
};

// The letters of a name: a letter or '_' first, then also digits.
bool NameStart(char c);
bool NamePart(char c);

// Cuts text into tokens. Numbers are read as C reads them before they mean anything (a digit, or
// a point and a digit, then letters, digits, points and signs after an exponent letter), so that
// "1.5e-3" and "0x1F" stay whole and a macro named e or F is not looked for inside them.
void Lex(std::string_view text, std::vector<Token>& out);

// The line the tokens make: one space where whitespace stood, and one between two tokens that
// would otherwise run together into one name or number. False (out cut) when the line would
// pass most bytes.
bool Spell(const std::vector<Token>& tokens, std::string& out, std::size_t most);

inline bool IsPunctuator(const Token& token, std::string_view text)
{
    return token.kind == TokenKind::Punctuator && token.text == text;
}

}  // namespace Host::ShaderPreprocessor
