// Wildcards read names by their code page 932 characters: '?' is one character of one or two
// bytes, only single-byte ASCII letters fold case (the second byte of ア, 0x41, is no letter),
// and a pattern of many stars over a long name answers without backtracking for ever.

#include "host/win32/WildcardMatch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Code page 932: ア 83 41, ヂ 83 61 (second bytes read as 'A' and 'a'), 表 95 5C, ポ 83 7C.
#define KATA_A "\x83\x41"
#define KATA_DI "\x83\x61"
#define HYOU "\x95\x5C"
#define PO "\x83\x7C"

struct WildcardCase {
    const char* label;
    std::string pattern;
    std::string name;
    bool matches;
};

void PrintTo(const WildcardCase& c, std::ostream* out) { *out << c.label; }

class WildcardMatchTest : public ::testing::TestWithParam<WildcardCase> {};

TEST_P(WildcardMatchTest, MatchesByCharacters)
{
    const WildcardCase& c = GetParam();
    EXPECT_EQ(Host::MatchesWildcard(c.pattern.c_str(), c.name.c_str()), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WildcardMatchTest,
    ::testing::Values(
        WildcardCase{"KatakanaADoesNotFindDi", KATA_A ".csv", KATA_DI ".csv", false},
        WildcardCase{"KatakanaDiDoesNotFindA", KATA_DI ".csv", KATA_A ".csv", false},
        WildcardCase{"KatakanaFindsItself", KATA_A ".CSV", KATA_A ".csv", true},
        WildcardCase{"AsciiLettersFoldCase", "ABC.Csv", "abc.cSV", true},
        WildcardCase{"QuestionMarkIsOneTwoByteCharacter", "?.csv", KATA_DI ".csv", true},
        WildcardCase{"TwoQuestionMarksAreTwoCharacters", "??.csv", KATA_DI ".csv", false},
        WildcardCase{"TwoQuestionMarksOverTwoLetters", "??.csv", "ab.csv", true},
        WildcardCase{"QuestionMarkBeforeSecondByteBackslash", "?x", HYOU "x", true},
        WildcardCase{"StarEndsAtACharacter", "*" HYOU, "a" HYOU, true},
        WildcardCase{"SecondByteIsNoBackslash", "*\\", "a" HYOU, false},
        WildcardCase{"SecondByteIsNoBar", "*|", "a" PO, false},
        WildcardCase{"StarThenTwoByteCharacter", "*" PO ".txt", "ab" PO ".txt", true},
        WildcardCase{"StarDotStarWithoutDot", "*.*", "README", true},
        WildcardCase{"NameWithoutDotForDotStar", "read*.*", "readme", true},
        WildcardCase{"EmptyPatternOnlyEmptyName", "", "a", false},
        WildcardCase{"StarMatchesEmpty", "*", "", true},
        WildcardCase{"TrailingStarsAfterTheName", "abc***", "abc", true},
        WildcardCase{"MismatchAfterStar", "*x*y", "axbzc", false},
        WildcardCase{"LateMatchAfterStar", "*ab*ab", "aabxab", true}),
    [](const ::testing::TestParamInfo<WildcardCase>& info) { return info.param.label; });

// "*a" k times, then a last part, over a name of 200 'a': the backtracking matcher took seconds
// from four stars on; the answer itself is checked here, its time in bench/.
class WildcardStarsTest : public ::testing::TestWithParam<int> {};

TEST_P(WildcardStarsTest, ManyStarsOverALongNameAnswerRightly)
{
    const int stars = GetParam();
    std::string repeated;
    for (int i = 0; i < stars; ++i)
        repeated += "*a";
    const std::string name(200, 'a');
    EXPECT_FALSE(Host::MatchesWildcard((repeated + "b").c_str(), name.c_str()));
    EXPECT_FALSE(Host::MatchesWildcard((repeated + "?b").c_str(), name.c_str()));
    EXPECT_TRUE(Host::MatchesWildcard(repeated.c_str(), name.c_str()));
    EXPECT_TRUE(Host::MatchesWildcard((repeated + "*").c_str(), name.c_str()));
    EXPECT_TRUE(Host::MatchesWildcard((repeated + "*b").c_str(), (name + "b").c_str()));
    // Two-byte characters: ア 200 times, stars before ア each.
    std::string wide;
    std::string widePattern;
    for (int i = 0; i < 200; ++i)
        wide += KATA_A;
    for (int i = 0; i < stars; ++i)
        widePattern += "*" KATA_A;
    EXPECT_TRUE(Host::MatchesWildcard(widePattern.c_str(), wide.c_str()));
    EXPECT_FALSE(Host::MatchesWildcard((widePattern + KATA_DI).c_str(), wide.c_str()));
}

INSTANTIATE_TEST_SUITE_P(Stars, WildcardStarsTest, ::testing::Range(1, 9),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Stars"; });

}  // namespace
