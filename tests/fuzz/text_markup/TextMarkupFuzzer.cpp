#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/zan/TextLayoutKit.h"

// Markup through the text layout over cells of a known size: the first bytes choose settings,
// the rest is queued in pieces and worked off pass by pass with queue operations in between.
// Nothing may crash, and every glyph must lie on its page.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 6)
        return 0;
    Zan::Testing::TextLayoutFixture kit;
    Zan::StringLayout& layout = *kit.layout;
    layout.vertical = data[0] & 1;
    layout.alignment = (data[0] >> 1) & 3;
    layout.v_alignment = (data[0] >> 3) & 3;
    layout.plotSliceTime = (data[0] & 0x20) ? 2 : -1;
    layout.wordBreakWidth = static_cast<int>(data[1]) - 16;
    // A glyph costs its cell's area: most inputs take small fonts, the top eighth of the byte the
    // large ones (up to 127, which with weight 1 makes 512-pixel pages).
    layout.fontHeight = data[2] < 224 ? 1 + data[2] % 32 : 96 + data[2] % 32;
    layout.ruby_size = static_cast<int>(data[3]) - 64;
    layout.charactorSpace = static_cast<std::int8_t>(data[4]);
    Zan::Testing::DrivenClock::step = data[5] & 3;
    const std::string text(reinterpret_cast<const char*>(data) + 6, size - 6);
    const std::size_t piece = text.size() / 3 + 1;
    for (std::size_t at = 0, round = 0; at < text.size() || round < 3; at += piece, ++round) {
        if (at < text.size())
            layout.PushBack(text.substr(at, piece).c_str());
        layout.Update();
        switch (round % 4) {
        case 1:
            layout.NextStopPoint();
            break;
        case 2:
            layout.PopBack(1);
            layout.Rebuild();
            break;
        case 3:
            layout.PopFront(2);
            break;
        default:
            break;
        }
        Zan::Testing::DrivenClock::now += 600;
    }
    layout.Update();
    layout.Render(0.0f, 0.0f);
    for (const auto& glyph : layout.Glyphs()) {
        if (glyph->page && (glyph->width < 0 || glyph->height < 0 || glyph->width > glyph->page->width ||
                            glyph->height > glyph->page->height))
            std::abort();
    }
    return 0;
}
