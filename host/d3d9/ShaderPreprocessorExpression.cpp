/*
 * Evaluates #if expressions by recursive descent over tokens whose macros are already expanded.
 * Parser moves a single token index forward: Conditional handles ?:, Binary climbs the precedence
 * table from Levels with one recursion per level, and Unary handles prefix operators, parentheses
 * and literals. Literals are parsed by ParseInteger and ParseCharacter. A live flag passed down
 * marks the branches that &&, || and ?: skip, which are still parsed but cannot fail on a zero
 * divisor. Arithmetic wraps through uint64_t, and only the first error message is kept.
 */
#include "host/d3d9/ShaderPreprocessorExpression.h"

#include <cctype>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace Host::ShaderPreprocessor {

namespace {

// Parentheses, unary operators and the operands of ?: nest at most this deep, each counting once.
constexpr int kMostNesting = 256;

using Unsigned = std::uint64_t;

// The binary operators, loosest first.
const std::vector<std::vector<std::string_view>>& Levels()
{
    // Binary parses the operands of a level at the next level, so index 0 binds loosest and every
    // operator associates to the left.
    static const std::vector<std::vector<std::string_view>> levels = {
        {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<", ">", "<=", ">="}, {"<<", ">>"}, {"+", "-"},
        {"*", "/", "%"}};
    return levels;
}

bool ParseInteger(std::string_view text, long long& value)
{
    // The suffixes u, U, l and L are dropped in any order and number; they do not change the
    // signed 64-bit value.
    while (!text.empty() && (text.back() == 'u' || text.back() == 'U' || text.back() == 'l' || text.back() == 'L')) {
        text.remove_suffix(1);
    }
    unsigned base = 10;
    // "0x" needs a digit after it; a lone "0" stays decimal, and "0" followed by more digits is
    // octal, so 017 is 15.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '0') {
        base = 8;
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    Unsigned result = 0;
    for (char c : text) {
        unsigned digit = 0;
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digit = static_cast<unsigned>(c - '0');
        } else if (std::isxdigit(static_cast<unsigned char>(c))) {
            digit = static_cast<unsigned>(std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
        } else {
            return false;
        }
        // Refuses a digit at or above the base (so 8 and 9 in octal) and any value past 2^64 - 1;
        // values above 2^63 - 1 come out negative in the cast below.
        if (digit >= base || result > (std::numeric_limits<Unsigned>::max() - digit) / base) {
            return false;
        }
        result = result * base + digit;
    }
    value = static_cast<long long>(result);
    return true;
}

// The value of one escape after its backslash, moving at past it; false when it is none of C's.
bool ParseEscape(std::string_view text, std::size_t& at, unsigned& value)
{
    // The two strings line up, so the value of kSimple[k] is kValues[k].
    static constexpr std::string_view kSimple = "'\"?\\abfnrtv";
    static constexpr std::string_view kValues = "'\"?\\\a\b\f\n\r\t\v";
    const char c = text[at];
    if (const std::size_t simple = kSimple.find(c); simple != std::string_view::npos) {
        value = static_cast<unsigned char>(kValues[simple]);
        ++at;
        return true;
    }
    const bool hex = c == 'x';
    const unsigned base = hex ? 16 : 8;
    std::size_t digits = 0;
    value = 0;
    at += hex ? 1 : 0;
    // A hex escape takes every digit that follows, while an octal escape takes at most three;
    // either is refused once its value passes 0xFF.
    while (at < text.size() && (hex || digits < 3)) {
        const char d = text[at];
        const int digit = std::isdigit(static_cast<unsigned char>(d)) ? d - '0'
                          : hex && std::isxdigit(static_cast<unsigned char>(d))
                              ? std::tolower(static_cast<unsigned char>(d)) - 'a' + 10
                              : -1;
        if (digit < 0 || digit >= static_cast<int>(base)) {
            break;
        }
        value = value * base + static_cast<unsigned>(digit);
        if (value > 0xFF) {
            return false;
        }
        ++digits;
        ++at;
    }
    // A character that is not a simple escape, x or an octal digit reads no digits and fails, and
    // so does an x with no digits.
    return digits > 0;
}

// A character constant ('A', '\n', '\x41', '\101'): its characters are chars, which are
// signed, so '\xFF' is -1. Up to four characters make one int, the first highest, as C
// compilers make them.
bool ParseCharacter(std::string_view text, long long& value, std::string& error)
{
    // The caller has checked the opening quote; a closing quote and at least one character are
    // also needed, so '' is refused.
    if (text.size() < 2 || text.back() != '\'' || text.size() == 2) {
        error = std::string(text) + " is no character constant";
        return false;
    }
    const std::string_view inside = text.substr(1, text.size() - 2);
    std::uint32_t bytes = 0;
    int count = 0;
    unsigned last = 0;
    for (std::size_t at = 0; at < inside.size(); ++count) {
        last = static_cast<unsigned char>(inside[at++]);
        // at has already moved past the backslash, so ParseEscape starts at the escape's letter or
        // digits.
        if (last == '\\' && (at >= inside.size() || !ParseEscape(inside, at, last))) {
            error = "bad escape in " + std::string(text);
            return false;
        }
        // This is tested after a fifth character is read, so four are allowed; 'ABCD' packs as
        // 0x41424344.
        if (count == 4) {
            error = std::string(text) + " holds more than four characters";
            return false;
        }
        bytes = bytes << 8 | last;
    }
    // A single character is sign-extended from char; several are read as an int32, so a first byte
    // of 0x80 or more makes the value negative.
    value = count == 1 ? static_cast<signed char>(last) : static_cast<std::int32_t>(bytes);
    return true;
}

class Parser {
public:
    Parser(const std::vector<Token>& tokens, std::string& error) : tokens_(tokens), error_(error) {}

    bool Whole(long long& value)
    {
        // An empty list is an error, and so are tokens left after a whole expression: "1 2" fails
        // at '2'.
        if (tokens_.empty()) {
            return Fail("#if needs an expression");
        }
        if (!Conditional(value, true)) {
            return false;
        }
        if (at_ < tokens_.size()) {
            return Fail("unexpected '" + std::string(tokens_[at_].text) + "' in #if");
        }
        return true;
    }

private:
    bool Fail(const std::string& message)
    {
        // Keeps the first message, so an inner failure such as a bad character constant is not
        // overwritten by an outer caller's message.
        if (error_.empty()) {
            error_ = message;
        }
        return false;
    }

    bool Next(std::string_view text)
    {
        if (at_ < tokens_.size() && IsPunctuator(tokens_[at_], text)) {
            ++at_;
            return true;
        }
        return false;
    }

    // Runs one nested step: inside a parenthesis, a unary operator's operand or an operand of ?:.
    template <class Step>
    bool Deeper(Step step)
    {
        // Only these nested steps count toward depth_; the recursion of Binary over levels is
        // bounded by the table's size instead.
        if (depth_ >= kMostNesting) {
            return Fail("#if nests more than " + std::to_string(kMostNesting) +
                        " deep (parentheses, unary operators and ?: count once each)");
        }
        ++depth_;
        const bool ok = step();
        --depth_;
        return ok;
    }

    bool Conditional(long long& value, bool live)
    {
        if (!Binary(0, value, live)) {
            return false;
        }
        if (!Next("?")) {
            return true;
        }
        long long yes = 0;
        long long no = 0;
        // Both branches are always parsed; live is narrowed so that only the branch that is taken
        // can report a division by zero.
        if (!Deeper([&] { return Conditional(yes, live && value != 0); })) {
            return false;
        }
        if (!Next(":")) {
            return Fail("?: in #if lacks its ':'");
        }
        if (!Deeper([&] { return Conditional(no, live && value == 0); })) {
            return false;
        }
        value = value != 0 ? yes : no;
        return true;
    }

    bool Binary(std::size_t level, long long& value, bool live)
    {
        if (level == Levels().size()) {
            return Unary(value, live);
        }
        if (!Binary(level + 1, value, live)) {
            return false;
        }
        // The loop folds a chain to the left: 1 - 2 - 3 is (1 - 2) - 3 = -4.
        for (;;) {
            std::string_view op;
            for (std::string_view candidate : Levels()[level]) {
                if (at_ < tokens_.size() && IsPunctuator(tokens_[at_], candidate)) {
                    op = candidate;
                }
            }
            if (op.empty()) {
                return true;
            }
            ++at_;
            // The right side of || is live only when the left is 0, and the right side of && only
            // when the left is not 0.
            const bool rightLive = op == "||" ? live && value == 0 : op == "&&" ? live && value != 0 : live;
            long long right = 0;
            if (!Binary(level + 1, right, rightLive) || !Apply(op, value, right, rightLive)) {
                return false;
            }
        }
    }

    bool Apply(std::string_view op, long long& value, long long right, bool live)
    {
        // The unsigned copies let +, - and * wrap without undefined behaviour; comparisons, / and
        // % use the signed values.
        const Unsigned a = static_cast<Unsigned>(value);
        const Unsigned b = static_cast<Unsigned>(right);
        if (op == "||") {
            value = value != 0 || right != 0;
        } else if (op == "&&") {
            value = value != 0 && right != 0;
        } else if (op == "|") {
            value = static_cast<long long>(a | b);
        } else if (op == "^") {
            value = static_cast<long long>(a ^ b);
        } else if (op == "&") {
            value = static_cast<long long>(a & b);
        } else if (op == "==") {
            value = value == right;
        } else if (op == "!=") {
            value = value != right;
        } else if (op == "<") {
            value = value < right;
        } else if (op == ">") {
            value = value > right;
        } else if (op == "<=") {
            value = value <= right;
        } else if (op == ">=") {
            value = value >= right;
        } else if (op == "<<") {
            // A shift count outside 0 to 63 gives 0 for <<; for >> it gives the sign fill, so -8
            // >> 70 is -1 and 8 >> 70 is 0.
            value = right < 0 || right > 63 ? 0 : static_cast<long long>(a << right);
        } else if (op == ">>") {
            value = right < 0 || right > 63 ? (value < 0 ? -1 : 0) : value >> right;
        } else if (op == "+") {
            value = static_cast<long long>(a + b);
        } else if (op == "-") {
            value = static_cast<long long>(a - b);
        } else if (op == "*") {
            value = static_cast<long long>(a * b);
        } else if (right == 0) {
            // In a skipped branch a zero divisor gives 0, so parsing can go on.
            if (live) {
                return Fail("division by zero in #if");
            }
            value = 0;
        } else if (right == -1) {
            // The one quotient that does not fit wraps, as the other operators do.
            value = op == "/" ? static_cast<long long>(Unsigned{0} - a) : 0;
        } else {
            // Division truncates toward zero: -7 / 2 is -3 and -7 % 2 is -1.
            value = op == "/" ? value / right : value % right;
        }
        return true;
    }

    bool Unary(long long& value, bool live)
    {
        if (at_ >= tokens_.size()) {
            return Fail("#if ends in the middle of its expression");
        }
        // The operand of a unary operator is itself a Unary, so "- - 1" nests twice, and each
        // level counts toward the depth limit.
        for (std::string_view op : {"+", "-", "~", "!"}) {
            if (Next(op)) {
                if (!Deeper([&] { return Unary(value, live); })) {
                    return false;
                }
                const Unsigned a = static_cast<Unsigned>(value);
                // Negation goes through unsigned, so the most negative value negates to itself
                // instead of overflowing.
                value = op == "-" ? static_cast<long long>(Unsigned{0} - a)
                        : op == "~" ? static_cast<long long>(~a)
                        : op == "!" ? value == 0
                                    : value;
                return true;
            }
        }
        if (Next("(")) {
            if (!Deeper([&] { return Conditional(value, live); })) {
                return false;
            }
            return Next(")") || Fail("a parenthesis in #if is not closed");
        }
        const Token& token = tokens_[at_++];
        // Any identifier left after expansion reads as 0.
        if (token.kind == TokenKind::Identifier) {
            value = 0;
            return true;
        }
        if (token.kind == TokenKind::Number && ParseInteger(token.text, value)) {
            return true;
        }
        // Text tokens that are not character constants, such as string literals, fall through to
        // the error below.
        if (token.kind == TokenKind::Text && token.text.front() == '\'') {
            std::string message;
            return ParseCharacter(token.text, value, message) || Fail(message);
        }
        return Fail("'" + std::string(token.text) + "' is no integer in #if");
    }

    const std::vector<Token>& tokens_;
    std::string& error_;
    std::size_t at_ = 0;
    int depth_ = 0;
};

}  // namespace

bool Evaluate(const std::vector<Token>& tokens, long long& value, std::string& error)
{
    // The outputs are reset so a failure leaves value 0 and only this call's message.
    error.clear();
    value = 0;
    Parser parser(tokens, error);
    return parser.Whole(value);
}

}  // namespace Host::ShaderPreprocessor
