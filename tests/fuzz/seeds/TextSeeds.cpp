// Seeds of the text readers: markup for the text layout and code page 932 strings.

#include "tests/fuzz/seeds/SeedFolder.h"

#include <string>

namespace Seeds {
namespace {

// Text with every tag the layout knows, in code page 932 and ASCII.
constexpr const char* kMarkup[] = {
    "ab\\ncd\\.ef\\tgh\\t[3]ij",
    "\\c[255,0,128]red\\c[0,0,0] \\s[24]big\\s[12]small\\w[100]wait",
    "\\R[\x8a\xbf\x8e\x9a|\x82\xa9\x82\xf1\x82\xb6]\x82\xcc\\R[base|1|ruby]\\R[x]",
    "page one\\dpage two\\. \\n\x82\xa0\x82\xa2\x82\xa4 \\q \\",
    "long line of words to break at the word break width, again and again and again",
};

void TextMarkup(SeedFolder& folder)
{
    // Settings bytes: flags (vertical, alignments, slicing), word break width + 16, font height,
    // ruby size + 64, character space, clock step.
    const Bytes settings[] = {{0x00, 16, 16, 64, 0, 1}, {0x21, 96, 24, 72, 2, 2}, {0x1E, 40, 12, 56, 0xFE, 0}};
    int i = 0;
    for (const char* text : kMarkup) {
        const Bytes& chosen = settings[i % std::size(settings)];
        folder.Write("markup-" + std::to_string(i++), chosen, Bytes(text, text + std::char_traits<char>::length(text)));
    }
}

void SjisText(SeedFolder& folder)
{
    const std::pair<Bytes, std::string> cases[] = {
        {{1, 3}, "\x82\xa0\x82\xa2\x82\xa4 abc "},
        {{0, 0xFF}, "  name\x95\x5c.txt  "},
        {{0xFE, 2}, "a\x81"},
        {{2, 5}, "\xb1\xb2\xb3\x83\x41\x83\x43"},
    };
    int i = 0;
    for (const auto& [startAndCount, text] : cases)
        folder.Write("text-" + std::to_string(i++), startAndCount, Bytes(text.begin(), text.end()));
}

}  // namespace

const std::vector<SeedSet>& TextSeeds()
{
    static const std::vector<SeedSet> sets = {{"text_markup", TextMarkup}, {"zan_sjis_text", SjisText}};
    return sets;
}

}  // namespace Seeds
