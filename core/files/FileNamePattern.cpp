#include "core/files/FileNamePattern.h"

#include "core/files/PatternSyntax.h"

#include <boost/regex.hpp>

#include <stdexcept>

namespace GX4 {
namespace {

// Why a pattern is refused before it reaches the compiler, or null.
const char* BeyondLimits(std::string_view pattern)
{
    if (pattern.size() > FileNamePattern::kMaxPatternBytes)
        return "longer than 4096 bytes";
    int depth = 0;
    bool inClass = false;  // inside [...] parentheses are plain characters
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            ++i;  // an escaped character opens nothing
        } else if (inClass) {
            inClass = c != ']';
        } else if (c == '[') {
            inClass = true;
        } else if (c == '(') {
            if (++depth > FileNamePattern::kMaxGroupDepth)
                return "groups nested deeper than 64";
        } else if (c == ')' && depth > 0) {
            --depth;
        }
    }
    return nullptr;
}

// ECMAScript's anchors hold only at the ends of the text and its '.' stops at line ends; the
// library's Perl-like default would let both cross lines.
const boost::regex::flag_type kSyntax = boost::regex::ECMAScript | boost::regex::no_mod_m;
const boost::match_flag_type kMatching = boost::match_default | boost::match_not_dot_newline;

// The standard library's code for the compiler's reason; error_badrepeat for reasons it has no
// name for.
std::regex_constants::error_type StandardCode(boost::regex_constants::error_type code)
{
    namespace from = boost::regex_constants;
    namespace to = std::regex_constants;
    switch (code) {
    case from::error_collate: return to::error_collate;
    case from::error_ctype: return to::error_ctype;
    case from::error_escape: return to::error_escape;
    case from::error_backref: return to::error_backref;
    case from::error_brack: return to::error_brack;
    case from::error_paren:
    case from::error_right_paren: return to::error_paren;
    case from::error_brace: return to::error_brace;
    case from::error_badbrace: return to::error_badbrace;
    case from::error_range: return to::error_range;
    case from::error_space:
    case from::error_size: return to::error_space;
    case from::error_complexity: return to::error_complexity;
    case from::error_stack: return to::error_stack;
    default: return to::error_badrepeat;
    }
}

}  // namespace

struct FileNamePattern::Compiled {
    boost::regex expression;
};

PatternError::PatternError(std::regex_constants::error_type code, std::string reason)
    : std::regex_error(code), reason_(std::move(reason))
{
}

FileNamePattern::FileNamePattern(const std::string& pattern)
{
    if (const char* refusal = BeyondLimits(pattern))
        throw PatternError(std::regex_constants::error_complexity, refusal);
    // What reaches the compiler is ECMAScript only: the library's extensions include constructs
    // its parser never finishes with, so the compile is bounded by this gate and the limits above.
    std::string translated;
    if (const char* foreign = TranslatePattern(pattern, translated))
        throw PatternError(std::regex_constants::error_badrepeat, std::string("not ECMAScript: ") + foreign);
    auto compiled = std::make_shared<Compiled>();
    try {
        compiled->expression.assign(translated, kSyntax);
    } catch (const boost::regex_error& error) {
        throw PatternError(StandardCode(error.code()), error.what());
    }
    compiled_ = std::move(compiled);
}

bool FileNamePattern::Matches(std::string_view text) const
{
    try {
        return boost::regex_match(text.begin(), text.end(), compiled_->expression, kMatching);
    } catch (const std::runtime_error& error) {
        // Too complex, out of backtracking memory, or a pattern that recurses into itself.
        throw PatternError(std::regex_constants::error_complexity, error.what());
    }
}

}  // namespace GX4
