// The three passes every update ends with: colours (and the stop points that hide text), ruby
// placement over its base, and the final positions of the glyph sprites.

#include "zan/view/text/StringLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Zan {
namespace {

std::uint32_t Rgb(int r, int g, int b)
{
    return (static_cast<std::uint32_t>(r & 0xFF) << 16) | (static_cast<std::uint32_t>(g & 0xFF) << 8) |
           static_cast<std::uint32_t>(b & 0xFF);
}

// Truncation toward zero that stays defined for values outside int.
int Truncate(double value)
{
    if (!(value > -2147483647.0))
        return value != value ? 0 : -2147483647;
    if (value > 2147483647.0)
        return 2147483647;
    return static_cast<int>(value);
}

}  // namespace

void StringLayout::ColourPass()
{
    // An alpha of 0.5 gives Truncate(127.5) = 127. The mask keeps only the low byte, so an alpha
    // of 2.0 (510) wraps to 254 instead of clamping.
    const std::uint32_t opacity = static_cast<std::uint32_t>(Truncate(static_cast<double>(applied_.alpha) * 255.0)) & 0xFF;
    const std::uint32_t base = Rgb(applied_.baseR, applied_.baseG, applied_.baseB);
    const std::uint32_t second = Rgb(applied_.colorR2, applied_.colorG2, applied_.colorB2);
    // The gradient is used only when all three second-colour channels of the script record are
    // zero or more; any negative channel gives one flat colour per glyph.
    const bool shaded = colorR2 >= 0 && colorG2 >= 0 && colorB2 >= 0;
    // A stop index outside the stop list, including the -1 that means no stop, leaves every glyph
    // visible.
    const bool stopped = stopIndex_ >= 0 && stopIndex_ < static_cast<int>(stopPoints_.size());
    std::uint32_t a = opacity;
    std::size_t index = 0;
    for (const auto& glyph : glyphs_) {
        // Once the glyph index reaches the current stop point, alpha becomes 0 and stays 0 for
        // every later glyph. With stop point 3, glyphs 0 to 2 show and the rest are hidden. A
        // negative stop point counts as 0.
        if (stopped && index >= static_cast<std::size_t>(std::max(stopPoints_[static_cast<std::size_t>(stopIndex_)], 0)))
            a = 0;
        // The alpha is ORed into the top byte. With shading, the first two corner colours take the
        // base colour and the last two take the second colour.
        const std::uint32_t top = a << 24 | base;
        if (shaded)
            glyph->sprite.SetColors(top, top, a << 24 | second, a << 24 | second);
        else
            glyph->sprite.SetColor(top);
        glyph->sprite.Build(0.0f, 0.0f, 0.0f);
        ++index;
    }
}

void StringLayout::RubyPass()
{
    for (const RubyGroup& group : rubyGroups_) {
        // A group whose ruby or base produced no glyphs is skipped, so its ruby glyphs stay where
        // placement left them.
        if (group.rubyGlyphs.empty() || group.baseGlyphs.empty())
            continue;
        const CharactorSprite& first = *group.baseGlyphs.front();
        const CharactorSprite& last = *group.baseGlyphs.back();
        const CharactorSprite& f = *group.rubyGlyphs.front();
        const CharactorSprite& l = *group.rubyGlyphs.back();
        const long long n = static_cast<long long>(group.rubyGlyphs.size());
        if (!applied_.vertical) {
            // The first ruby glyph is centred over the first base glyph and the last over the last
            // base glyph. With bases at x 0 and 48, width 24, and ruby width 12: left = 0 + 12 - 6
            // = 6 and right = 54.
            long long left = static_cast<long long>(first.x) + first.width / 2 - f.width / 2;
            long long right = static_cast<long long>(last.x) + last.width / 2 - l.width / 2;
            const long long top = static_cast<long long>(first.y) - group.offset;
            // A spread per ruby glyph below ruby_size is widened about its middle. For n 2, left
            // 6, right 54: the spread is 48/2 = 24, and with ruby_size 30 the middle is 30, half
            // is 30, so left becomes 0 and right 60.
            if ((right - left) / n < ruby_size) {
                const long long middle = (right + left) / 2;
                const long long half = static_cast<long long>(ruby_size) * n / 2;
                left = middle - half;
                right = middle + half;
            }
            for (long long i = 0; i < n; ++i) {
                CharactorSprite& glyph = *group.rubyGlyphs[static_cast<std::size_t>(i)];
                // Glyph i is interpolated between left and right, each term divided on its own.
                // For n 3, left 0, right 60, this gives 0, 30, 60. A single glyph takes left.
                const long long x = n == 1 ? left : ((n - 1 - i) * left) / (n - 1) + (i * right) / (n - 1);
                glyph.x = static_cast<int>(std::clamp<long long>(x, -INT32_MAX, INT32_MAX));
                // The bottom of each ruby glyph sits group.offset above the top of the first base
                // glyph.
                glyph.y = static_cast<int>(std::clamp<long long>(top - glyph.height, -INT32_MAX, INT32_MAX));
            }
        } else {
            double top = first.y + first.height * 0.5 - f.height * 0.5;
            double bottom = last.y + last.height * 0.5 - l.height * 0.5;
            // In vertical text the ruby forms a column to the right of the first base glyph,
            // group.offset further out.
            long long column = static_cast<long long>(first.x) + first.width + group.offset;
            if (n >= 2) {
                const double step = (bottom - top) / static_cast<double>(n);
                // The least spacing is 80% of ruby_size for up to three ruby glyphs and 105% for
                // more. For ruby_size 10 and n 2 that is 8.0; a smaller step is spread out about
                // the middle.
                const double least = n <= 3 ? ruby_size * 80 / 100.0 : ruby_size * 105 / 100.0;
                if (least > step) {
                    const double middle = (top + bottom) * 0.5;
                    const double half = least * static_cast<double>(n) * 0.5;
                    top = middle - half;
                    bottom = middle + half;
                }
            }
            // Centred alignment shifts the column left by half the first base width. This matches
            // PositioningPass, which shifts non-ruby glyphs by their own half width but leaves
            // ruby glyphs alone.
            if (alignment == 1)
                column -= first.width / 2;
            for (long long i = 0; i < n; ++i) {
                CharactorSprite& glyph = *group.rubyGlyphs[static_cast<std::size_t>(i)];
                glyph.y = n == 1 ? Truncate(top)
                                 : Truncate((static_cast<double>(i) * bottom + static_cast<double>(n - 1 - i) * top) /
                                            static_cast<double>(n - 1));
                glyph.x = static_cast<int>(std::clamp<long long>(column, -INT32_MAX, INT32_MAX));
            }
        }
    }
}

void StringLayout::PositioningPass()
{
    for (const auto& glyph : glyphs_) {
        float fx = static_cast<float>(glyph->x);
        float fy = static_cast<float>(glyph->y);
        // Alignment 1 centres on half the text area. Horizontal text moves left; vertical text
        // moves right, since its columns run toward negative x. Alignment 2 moves left by the
        // whole width.
        if (alignment == 1)
            fx += static_cast<float>(applied_.vertical ? textAreaWidth / 2 : -(textAreaWidth / 2));
        else if (alignment == 2)
            fx -= static_cast<float>(textAreaWidth);
        // Vertical alignment 1 centres on maxY_ and 2 lifts by all of it; the halving truncates.
        if (v_alignment == 1)
            fy -= static_cast<float>(maxY_ / 2);
        else if (v_alignment == 2)
            fy -= static_cast<float>(maxY_);
        if (applied_.vertical) {
            // Left-aligned vertical text centres each glyph half a font height left of its x.
            if (alignment == 0)
                fx -= static_cast<float>(applied_.fontHeight * 0.5 + glyph->width * 0.5);
            else if (alignment == 1 && !glyph->ruby)
                fx -= static_cast<float>(glyph->width * 0.5);
        }
        fx += static_cast<float>(ownerX_);
        fy += static_cast<float>(ownerY_);
        const float cx = static_cast<float>(glyph->width * 0.5);
        const float cy = static_cast<float>(glyph->height * 0.5);
        Sprite& sprite = glyph->sprite;
        // The transform is rebuilt from nothing on each pass. It scales, then rotates about the
        // glyph's centre, then translates, so a turned glyph spins in place before being moved to
        // its final position.
        sprite.ResetTransform();
        sprite.Scale(glyph->scaleX, glyph->scaleY, 1.0f, cx, cy, 0.0f);
        if (glyph->rotation != 0.0f)
            sprite.Rotate(0.0f, 0.0f, glyph->rotation, cx, cy, 0.0f);
        sprite.Translate(fx, fy, 0.0f);
        sprite.Build(0.0f, 0.0f, 0.0f);
    }
}

}  // namespace Zan
