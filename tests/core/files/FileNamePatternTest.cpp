/*
 * Checks GX4::FileNamePattern, which compiles file-name patterns and matches them against whole
 * texts. The cases check that results agree with std::regex_match under ECMAScript, that fixed
 * answers hold where the underlying compiler reads the grammar differently, and that patterns
 * std::regex refuses are refused too. They also check that non-ECMAScript extensions are refused
 * with a "not ECMAScript" message before compiling. Runaway matches must end quickly in an
 * error_complexity PatternError or a correct answer, and length and nesting limits are enforced
 * before compilation.
 */
#include "core/files/FileNamePattern.h"
#include "tests/support/MachinePace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>

namespace {

// Patterns a game writes, matched as the standard library's ECMAScript grammar matches them.
TEST(FileNamePatternTest, MatchesWholeTextsAsTheEcmaScriptGrammarDoes)
{
    const struct {
        const char* pattern;
        std::string text;
    } cases[] = {
        {".*\\.rep", "a.rep"},       {".*\\.rep", "a.rep.bak"},     {"a\\.rep", "a.rep"},
        {"a|b", "ab"},               {"a|b", "b"},                  {"a.c", "abc"},
        {"a.c", "a\nc"},             {"a.c", "a\rc"},               {"^a$", "a"},
        {"a$", "a\n"},               {"^b", "a\nb"},                {"(?:x|y)z", "yz"},
        {"\\d{2}-\\w+", "12-ab_c"},  {"\\d{2}-\\w+", "1-ab"},       {"[^/]*", "dir/name"},
        {"(a)\\1", "aa"},            {"(?=a)a", "a"},               {"(?!a).", "a"},
        {"[a-c]+", "abcabc"},        {"[a-c]+", "abcd"},            {"x*?y", "xxy"},
        {"\\s", " "},                {"\\S+", "a b"},               {"\\bword\\b", "word"},
        {"A", "a"},                  {"t.*\\.rep", "two.rep"},      {"[.]", "x"},
        {"data/.*/c\\.rep", "data/actor/sub/c.rep"},                {"(.|\n)*", "a\nb"},
    };
    for (const auto& c : cases) {
        // std::regex_match serves as the oracle; it succeeds only when the pattern covers the
        // whole text, as "a|b" on "ab" shows.
        const bool expected = std::regex_match(c.text, std::regex(c.pattern, std::regex::ECMAScript));
        EXPECT_EQ(GX4::FileNamePattern(c.pattern).Matches(c.text), expected) << c.pattern << " on " << c.text;
    }
}

// Where the compiler's grammar reads ECMAScript its own way, the pattern still means what
// ECMAScript says (names are bytes: \u00XX is the byte XX).
TEST(FileNamePatternTest, EscapesDotsAndClassesMeanWhatEcmaScriptSays)
{
    // These answers are written out by hand because std::regex is not the reference for them.
    const struct {
        const char* pattern;
        std::string text;
        bool matches;
    } cases[] = {
        {"\\u0061\\.txt", "a.txt", true},  {"\\u0061\\.txt", "Q0061.txt", false},
        {"[\\u0061]\\.txt", "a.txt", true}, {"[\\u0061-\\u0063]+", "abc", true},
        {"\\u00e9", "\xe9", true},       {"[^\\u0061]", "a", false},
        {"\\v", "\v", true},             {"\\v", "\n", false},
        {"\\v", "\f", false},            {"[\\v]", "\v", true},
        {"[\\v]", "\n", false},          {"[^\\v]", "\f", true},
        {"[]a]", "a]", false},          {"[]a]", "a", false},
        {"[]|a]", "a]", true},          {"[]*a]", "a]", true},
        {"[^]", "\n", true},            {"[^]*", "a\nb", true},
        {"[^]a]", "xa]", true},         {"[^]a]", "x", false},
        {".", "\f", true},              {".", "\v", true},
        {".", "\r", false},             {".", "\n", false},
        {"a.c", "a\x85" "c", true},      {"[.]", "x", false},
        {"\\.", ".", true},             {"\\cA", "\x01", true},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (unsigned char byte : c.text)
            shown += byte >= 0x20 && byte < 0x7f ? std::string(1, static_cast<char>(byte)) : "<" + std::to_string(byte) + ">";
        EXPECT_EQ(GX4::FileNamePattern(c.pattern).Matches(c.text), c.matches) << c.pattern << " on " << shown;
    }
}

TEST(FileNamePatternTest, RefusesWhatTheStandardGrammarRefuses)
{
    for (const char* pattern : {"(", "([", "*.rep", "a{2,1}", "[b-a]", "\\", "(?R)", "((?1)|a)b"}) {
        // Each pattern must fail both in std::regex and in FileNamePattern, which reports the
        // failure as its own PatternError.
        EXPECT_THROW(std::regex(pattern, std::regex::ECMAScript), std::regex_error) << pattern;
        EXPECT_THROW(GX4::FileNamePattern{pattern}, GX4::PatternError) << pattern;
    }
}

// The compiler's own extensions are refused before it runs: some of them it never finishes
// compiling ("a++(?#)b"), and all of them would mean what ECMAScript does not.
TEST(FileNamePatternTest, RefusesTheCompilersExtensionsBeforeCompiling)
{
    for (const char* pattern :
         {"a++(?#)b", "a*+", "a?+b", "a{2}+", "a**", "(*FAIL)", "|*", "(?#note)a", "(?i)a", "(?>a)", "(?<=a)b",
          "(?<!a)b", "(?<n>a)", "(?|a|b)", "(?(1)a|b)", "(?&n)", "(?P<n>a)", "\\Aa", "a\\z", "a\\Z", "\\Qa\\E",
          "a\\K", "\\p{L}", "\\x{41}", "\\g1", "\\<a", "a{,2}", "\\h", "\\R", "\\X", "\\e", "\\012",
          "[\\1]", "\\u0141"}) {
        try {
            // Compiling must throw; a PatternError whose message lacks "not ECMAScript" also fails
            // the test.
            GX4::FileNamePattern compiled{pattern};
            ADD_FAILURE() << pattern << " was compiled";
        } catch (const GX4::PatternError& error) {
            EXPECT_NE(std::string(error.what()).find("not ECMAScript"), std::string::npos) << pattern << ": " << error.what();
        }
    }
    // Their ECMAScript neighbours still compile.
    for (const char* pattern : {"a+?b", "(?:a)+", "(?=a)a", "(?!b)a", "a{2,}?", "\\x41\\u0041", "\\cA", "[\\b\\]a]",
                                "[[:alpha:]]+", "(a)\\1?", "a\\{", "\\0"})
        EXPECT_NO_THROW(GX4::FileNamePattern{pattern}) << pattern;
}

// A pattern that backtracks without bound, or a text long enough to exhaust a stack a frame a
// character, ends in an error or an answer quickly, never in a crash or a match that runs on.
TEST(FileNamePatternTest, RunawayMatchesEndInAnErrorOrAnAnswer)
{
    const std::string path(4000, 'a');
    const struct {
        std::string pattern;
        std::string text;
        // An answer of -1 means the matcher gave up; 0 and 1 are a definite no match and match.
        int answer;  // -1: gives up
    } cases[] = {
        {"(a|aa)*c", std::string(40, 'a'), -1},
        {"(a|aa)*c", std::string(200, 'a'), -1},
        {"(a*)*b", path, -1},
        {"((((a*)*)*)*)*b", std::string(30, 'a'), -1},
        {"(.|\n)*", path, 1},
        {"(a|b)*", path, 1},
        {"(.|\n)*b", path, 0},
        {".*.*.*.*b", path, -1},
        // Far past any path: a matcher that recursed a frame a character would have overflowed.
        {"(.|\n)*", std::string(200000, 'a'), -1},
        {".*", std::string(200000, 'a'), 1},
    };
    TestSupport::PacedLimit paced;
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const GX4::FileNamePattern pattern(c.pattern);
        // answer stays -1 only when Matches throws, which is what cases marked -1 expect.
        int answer = -1;
        try {
            answer = pattern.Matches(c.text) ? 1 : 0;
        } catch (const GX4::PatternError& error) {
            // Giving up must report error_complexity with a non-empty message, not some other
            // failure.
            EXPECT_EQ(error.code(), std::regex_constants::error_complexity);
            EXPECT_STRNE(error.what(), "");
        }
        EXPECT_EQ(answer, c.answer) << c.pattern << " on " << c.text.size() << " bytes";
        // Each case must finish within the bound returned by paced.Limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, paced.Limit(std::chrono::seconds(0), std::chrono::seconds(20)))
            << c.pattern;
    }
}

TEST(FileNamePatternTest, LimitsHoldBeforeCompiling)
{
    std::string longest;
    // The pattern grows two bytes at a time until it reaches kMaxPatternBytes; this length is
    // accepted and one byte more is refused below.
    while (longest.size() < GX4::FileNamePattern::kMaxPatternBytes)
        longest += ".*";
    EXPECT_TRUE(GX4::FileNamePattern(longest).Matches("a.txt"));
    // 64 nested groups are accepted and 65 are refused.
    EXPECT_TRUE(GX4::FileNamePattern(std::string(64, '(') + "a" + std::string(64, ')')).Matches("a"));
    // Parentheses inside a bracket class are literal characters, so they do not count toward the
    // nesting limit.
    EXPECT_TRUE(GX4::FileNamePattern("[(((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((]a").Matches("(a"));
    const std::string refused[] = {longest + "a", std::string(65, '(') + "a" + std::string(65, ')'),
                                   std::string(100000, '(')};
    for (const std::string& pattern : refused) {
        try {
            GX4::FileNamePattern{pattern};
            ADD_FAILURE() << pattern.size();
        } catch (const GX4::PatternError& error) {
            EXPECT_EQ(error.code(), std::regex_constants::error_complexity);
        }
    }
}

}  // namespace
