/*
 * Cuts one line into tokens and joins tokens back into text. Lex walks the text once and picks
 * each token's kind from its first character. Each token's text is a view into the input, so the
 * input must outlive the tokens. Spell does the reverse: it puts a space back only where
 * whitespace stood or where two tokens would merge.
 */
#include "host/d3d9/ShaderPreprocessorTokens.h"

#include <cctype>

namespace Host::ShaderPreprocessor {

bool NameStart(char c)
{
    // The cast keeps bytes above 127 from reaching isalpha as negative values, which the C library
    // does not accept.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool NamePart(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

namespace {

// Takes the longest match: "..." first, then the listed pairs, else one character. For example,
// "<<=" gives "<<" and then "=", and "->" gives "-" and ">".
std::size_t PunctuatorLength(std::string_view rest)
{
    if (rest.substr(0, 3) == "...") {
        return 3;
    }
    static const std::string_view kPairs[] = {"##", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||"};
    for (std::string_view pair : kPairs) {
        if (rest.substr(0, 2) == pair) {
            return 2;
        }
    }
    return 1;
}

}  // namespace

void Lex(std::string_view text, std::vector<Token>& out)
{
    // Whitespace is not a token; it only marks the next token's space flag, which is reset after
    // each token.
    bool space = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = true;
            ++i;
            continue;
        }
        // A character that is no letter, digit, quote or punctuation still becomes a one-byte
        // Other token.
        std::size_t end = i + 1;
        TokenKind kind = TokenKind::Other;
        if (NameStart(c)) {
            while (end < text.size() && NamePart(text[end])) {
                ++end;
            }
            kind = TokenKind::Identifier;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))) {
            while (end < text.size()) {
                const char d = text[end];
                // For "1.5e-3": '.', '5' and 'e' are taken, the 'e' is followed by '-' so both are
                // skipped together, then '3' is taken, leaving one token.
                if ((d == 'e' || d == 'E' || d == 'p' || d == 'P') && end + 1 < text.size() &&
                    (text[end + 1] == '+' || text[end + 1] == '-')) {
                    end += 2;
                } else if (NamePart(d) || d == '.') {
                    ++end;
                } else {
                    break;
                }
            }
            kind = TokenKind::Number;
        } else if (c == '"' || c == '\'') {
            // A quoted text runs to its closing quote, or to the end of the line.
            while (end < text.size() && text[end] != c) {
                // A backslash skips the character after it, so an escaped quote does not close the
                // text.
                end += text[end] == '\\' && end + 1 < text.size() ? 2 : 1;
            }
            // The closing quote belongs to the token; an unclosed text runs to the end of the
            // line.
            end = end < text.size() ? end + 1 : text.size();
            kind = TokenKind::Text;
        } else if (std::ispunct(static_cast<unsigned char>(c))) {
            end = i + PunctuatorLength(text.substr(i));
            kind = TokenKind::Punctuator;
        }
        // Fresh tokens come out of no macro, so their hide list is empty.
        out.push_back(Token{text.substr(i, end - i), nullptr, kind, space});
        space = false;
        i = end;
    }
}

bool Spell(const std::vector<Token>& tokens, std::string& out, std::size_t most)
{
    for (const Token& token : tokens) {
        // Placemarkers and empty tokens add nothing and cause no space.
        if (token.kind == TokenKind::Placemarker || token.text.empty()) {
            continue;
        }
        // For tokens "x" and "1" with no whitespace between them, this writes "x 1" so they do not
        // read back as one name.
        if (!out.empty() && (token.space || (NamePart(out.back()) && NamePart(token.text.front())))) {
            out += ' ';
        }
        // The check counts what out already held. On failure, out keeps the tokens that fit so
        // far.
        if (out.size() + token.text.size() > most) {
            return false;
        }
        out += token.text;
    }
    return true;
}

}  // namespace Host::ShaderPreprocessor
