#pragma once

#include <cstddef>
#include <memory>
#include <regex>
#include <string>
#include <string_view>

namespace GX4 {

// Why a pattern was refused or a match given up; derives from the standard library's error so
// that callers catch both kinds where they caught the library's before.
class PatternError : public std::regex_error {
public:
    PatternError(std::regex_constants::error_type code, std::string reason);
    const char* what() const noexcept override { return reason_.c_str(); }

private:
    std::string reason_;
};

// A file-name filter: an ECMAScript regular expression that must match a whole name or path.
// Scripts and data files choose the pattern, so neither compiling nor matching may run without
// bound. The compiler recurses once per group, so length and nesting are limited before it
// runs. The matcher keeps its backtracking state on the heap (never one stack frame per
// character) and gives up past a complexity limit that grows with the text and the pattern
// (about a second on a 4096-byte path), instead of backtracking for ever.
// Copies share the compiled expression; any thread may match with it.
class FileNamePattern {
public:
    static constexpr std::size_t kMaxPatternBytes = 4096;
    static constexpr int kMaxGroupDepth = 64;

    // Throws PatternError: error_complexity past the limits above; error_badrepeat for a construct
    // ECMAScript lacks (see PatternSyntax.h); for a pattern that does not compile, the
    // compiler's reason with the nearest standard code.
    explicit FileNamePattern(const std::string& pattern);

    // True when the whole of text matches. Throws PatternError (error_complexity) when the
    // matcher gives up.
    bool Matches(std::string_view text) const;

private:
    struct Compiled;
    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace GX4
