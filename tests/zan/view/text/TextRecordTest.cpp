#include "zan/view/text/CharNext.h"
#include "zan/view/text/GlyphKey.h"
#include "zan/view/text/ReadNumber.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/CaseName.h"

namespace {

struct NumberCase {
    const char* text;
    int value;
    int consumed;
};

class ReadNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ReadNumberTest, ReadsTheDigitRun)
{
    // A copy exactly as long as the text: reading past its end is an overread under ASan.
    const std::string text = GetParam().text;
    const char* cursor = text.c_str();
    EXPECT_EQ(Zan::ReadNumber(cursor), GetParam().value);
    EXPECT_EQ(cursor - text.c_str(), GetParam().consumed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadNumberTest,
    ::testing::Values(NumberCase{"", 0, 0}, NumberCase{"]", 0, 0}, NumberCase{"-5]", 0, 0},
                      NumberCase{"255,0", 255, 3}, NumberCase{"007]", 7, 3},
                      NumberCase{"2147483647]", 2147483647, 10}, NumberCase{"2147483648]", 2147483647, 10},
                      NumberCase{"99999999999999999999", 2147483647, 20},
                      NumberCase{"1234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890"
                                 "12345]",
                                 2147483647, 105}),
    [](const ::testing::TestParamInfo<NumberCase>& info) {
        // Long texts by their first digits and their length.
        const std::string_view text = info.param.text;
        return ::Testing::CaseName("text", text.substr(0, 24), text.size());
    });

// A two-byte character whose second byte is a backslash is one character.
TEST(CharNextTest, TrailBytesAreNeverBackslashes)
{
    const char text[] = "\x95\x5c\x83\x5c\\n";
    const char* at = text;
    at = Zan::CharNextA(at);
    EXPECT_EQ(at - text, 2);
    at = Zan::CharNextA(at);
    EXPECT_EQ(at - text, 4);
    EXPECT_EQ(*at, '\\');
    EXPECT_EQ(Zan::CharPrevA(text, text + 4), text + 2);
    EXPECT_EQ(Zan::CharPrevA(text, text + 2), text);
    // A lead byte before the end is a character of its own; the end is never passed.
    const char lone[4] = "a\x82";
    EXPECT_EQ(Zan::CharNextA(lone + 1), lone + 2);
    EXPECT_EQ(Zan::CharNextA(lone + 2), lone + 2);
}

TEST(GlyphKeyTest, OrdersAsBytesAndTakesFiveCharacterBytes)
{
    Zan::StringLayoutProperty record;
    const Zan::GlyphKey a("A", record);
    const Zan::GlyphKey b("B", record);
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(Zan::GlyphKey("123456", record) == Zan::GlyphKey("12345", record));
    // Any field of the record makes another key, the ones the rasteriser never reads included.
    Zan::StringLayoutProperty other = record;
    other.plotSliceTime = 5;
    EXPECT_FALSE(Zan::GlyphKey("A", other) == a);
    Zan::StringLayoutProperty same = record;
    EXPECT_TRUE(Zan::GlyphKey("A", same) == a);
    // Unsigned comparison: a lead byte sorts after ASCII.
    EXPECT_TRUE(a < Zan::GlyphKey("\x95\x5c", record));
}

}  // namespace
