#include "host/text/Cp932.h"

#include <gtest/gtest.h>

#include <string>

#include "host/text/TextCodec.h"

namespace {

struct CharCase {
    const char* name;
    std::string bytes;
    std::size_t expected;
};

// Which bytes pair up: a lead byte takes the next byte only when that is a trail byte.
TEST(Cp932Test, CharacterLengths)
{
    for (const CharCase& c : {CharCase{"Ascii", "a", 1}, CharCase{"Kanji", "\x95\x5C", 2},
                              CharCase{"LeadBeforeQuote", "\x9F\"", 1}, CharCase{"LeadBeforeComma", "\x81,", 1},
                              CharCase{"LeadBeforeDelete", "\x81\x7F", 1}, CharCase{"HighestTrail", "\xE0\xFC", 2},
                              CharCase{"TrailPastTheRange", "\xE0\xFD", 1}, CharCase{"FdIsNoLead", "\xFD\x40", 1},
                              CharCase{"KatakanaIsSingle", "\xB1\x40", 1}, CharCase{"LeadAtTheEnd", "\x81", 1},
                              CharCase{"Empty", "", 0}}) {
        EXPECT_EQ(Host::Cp932CharBytes(c.bytes.data(), c.bytes.size()), c.expected) << c.name;
    }
    // The archive paths keep their own wider rule.
    EXPECT_TRUE(Host::IsArchivePathLeadByte(0xFD));
    EXPECT_FALSE(Host::IsCp932LeadByte(0xFD));
}

// The converter's fall-back for bytes with no counterpart steps as the walker does: a lead byte
// before a quote loses only itself.
TEST(Cp932Test, UnconvertibleLeadByteKeepsTheQuoteAfterIt)
{
    EXPECT_EQ(Host::Cp932ToUtf8("\x81\"a"), "?\"a");
    EXPECT_EQ(Host::Cp932ToUtf8("\x95\x5C"), "\xE8\xA1\xA8");
}

}  // namespace
