// How one character becomes a placed glyph: the markup step, the ruby tag, PlaceCharacter with
// its cache, bitmap-font and rasteriser cases, the cursor arithmetic and the vertical table.

#include "zan/view/text/StringLayout.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "zan/core/document/ZanData.h"
#include "zan/core/resource/BitmapFontResource.h"
#include "zan/core/document/Layer.h"
#include "zan/view/text/CharNext.h"
#include "zan/view/text/ReadNumber.h"

namespace Zan {
namespace {

// Script values may be anything: sums saturate instead of overflowing.
int Saturate(long long value) { return static_cast<int>(std::clamp<long long>(value, -INT_MAX, INT_MAX)); }

// The next multiple of step after position (a position on a multiple moves a whole step); no
// move for a step that is not positive.
int NextTabStop(int position, long long step)
{
    // Position 70 with step 64 gives 70 - 6 + 64 = 128, and 64 gives 128. Since % keeps the sign,
    // -10 gives -10 + 10 + 64 = 64.
    if (step <= 0)
        return position;
    return Saturate(position - position % step + step);
}

// C atoi of a setting's number, saturated instead of undefined on overflow.
int SettingNumber(const std::string& text)
{
    // strtol stops at the first non-digit, so text without leading digits reads as 0. Its result
    // is clamped again because long may be wider than int.
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// rfind from position 0 only tests the prefix; it never searches further into the text.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

struct VerticalRule {
    const char* const* characters;
    std::size_t count;
};

// These characters get 90 added to their rotation in vertical text. Each is compared whole against
// a NUL-terminated character.
const char* const kTurned[] = {"\x81\x5B", "\x81\x7C", "\x81\x81", "=",        "\x81\xAA", "\x81\xAB", "\x81\xA9",
                               "\x81\xA8", "\x81\x83", "\x81\x84", "<",        ">",        "\x81\x75", "\x81\x76",
                               "[",        "]",        "\x81\x77", "\x81\x78", "\x81\x69", "\x81\x6A", "(",
                               ")",        "\x81\x63", "\x81\x5C", "\x81\x60"};
// In vertical text these move right by half their width and up by half their height.
const char* const kCommaAndStop[] = {"\x81\x41", "\x81\x42"};
const char* const kOpenQuote[] = {"\x81\x67"};
const char* const kCloseQuote[] = {"\x81\x68"};
// In vertical text these move right by 10% of their width and up by 15% of their height.
const char* const kSmallKana[] = {"\x82\x9F", "\x82\xA1", "\x82\xA3", "\x82\xA5", "\x82\xA7", "\x83\x40", "\x83\x42",
                                  "\x83\x44", "\x83\x46", "\x83\x48", "\x83\x95", "\x82\xC1", "\x83\x62", "\x82\xE1",
                                  "\x83\x83", "\x82\xE3", "\x83\x85", "\x82\xE5", "\x83\x87"};

template <std::size_t N>
bool OneOf(const char* character, const char* const (&table)[N])
{
    for (const char* entry : table)
        if (std::strcmp(character, entry) == 0)
            return true;
    return false;
}

}  // namespace

// The shifts are fractions of the glyph's own size, and integer division truncates toward zero.
// For a 24 by 24 glyph, the first table's shift is (12, -12) and the last is 240/100 = 2 right and
// -360/100 = -3 up.
void StringLayout::ApplyVerticalAdjustments(const char* character, CharactorSprite& glyph) const
{
    if (!applied_.vertical)
        return;
    const long long w = glyph.width;
    const long long h = glyph.height;
    if (OneOf(character, kTurned))
        glyph.rotation += 90.0f;
    // Glyphs may sit anywhere a saturated cursor put them: the moves saturate as well.
    auto move = [](int& coordinate, long long by) { coordinate = Saturate(coordinate + by); };
    if (OneOf(character, kCommaAndStop)) {
        move(glyph.x, w * 50 / 100);
        move(glyph.y, h * (-50) / 100);
    }
    if (OneOf(character, kOpenQuote))
        move(glyph.y, h * 45 / 100);
    if (OneOf(character, kCloseQuote))
        move(glyph.y, h * 20 / 100);
    if (OneOf(character, kSmallKana)) {
        move(glyph.x, w * 10 / 100);
        move(glyph.y, h * (-15) / 100);
    }
}

bool StringLayout::MarkupStep()
{
    // One step handles one character or one tag, starting at queueFront_. The buffer is eight zero
    // bytes, so a copied character is always NUL-terminated for PlaceCharacter.
    const char* queue = stBackQueue.c_str() + queueFront_;
    char buffer[8] = {};
    std::size_t remove = static_cast<std::size_t>(CharNextA(queue) - queue);
    std::memcpy(buffer, queue, remove);
    if (queue[0] == '\\') {
        // A tag places nothing unless its case writes to the emptied buffer.
        std::memset(buffer, 0, sizeof buffer);
        const char letter = queue[1];
        const char* cursor = queue + 2;
        // What a tag with brackets ends with: the bytes through its "]", or 0 when it breaks off.
        auto closed = [&](const char* at) -> std::size_t {
            return *at == ']' ? static_cast<std::size_t>(at + 1 - queue) : 0;
        };
        // A backslash before anything that is no well-formed tag goes; what follows stays as text.
        remove = 1;
        switch (letter) {
        case '.':
            // Records the current glyph count as a stop point, clamped to INT_MAX. ColourPass
            // hides glyphs from that index onward.
            stopPoints_.push_back(static_cast<int>(std::min<std::size_t>(glyphs_.size(), INT_MAX)));
            remove = 2;
            break;
        case 'n':
            buffer[0] = '\n';
            // The line break ends any pending ruby base. The "\n" in the buffer reaches
            // PlaceCharacter, which calls NewLine.
            pendingRubyBase_ = 0;
            remove = 2;
            break;
        // "\c[255,0,0]" sets the colour in both the script record and the applied record and
        // removes 11 bytes. A missing comma or "]" leaves remove at 1, so only the backslash is
        // dropped.
        case 'c':
            if (*cursor == '[') {
                const char* at = cursor + 1;
                const int r = ReadNumber(at);
                if (*at++ != ',')
                    break;
                const int g = ReadNumber(at);
                if (*at++ != ',')
                    break;
                const int b = ReadNumber(at);
                if (const std::size_t through = closed(at)) {
                    colorR = applied_.colorR = r;
                    colorG = applied_.colorG = g;
                    colorB = applied_.colorB = b;
                    remove = through;
                }
            }
            break;
        case 's':
        // "\s[n]" sets the font height. "\w[n]" sets a deadline n milliseconds ahead on the
        // wrapping unsigned clock.
        case 'w':
            if (*cursor == '[') {
                const char* at = cursor + 1;
                const int n = ReadNumber(at);
                if (const std::size_t through = closed(at)) {
                    if (letter == 's')
                        fontHeight = applied_.fontHeight = n;
                    else
                        waitDeadline_ = clock() + static_cast<std::uint32_t>(n);
                    remove = through;
                }
            }
            break;
        case 't':
            if (*cursor == '[') {
                const char* at = cursor + 1;
                const int n = ReadNumber(at);
                if (const std::size_t through = closed(at)) {
                    // "\t[n]" puts the cursor at n half-font-heights: n 3 with font height 20
                    // gives x 30. The plain "\t" below always steps x, even in vertical text.
                    cursorX = Saturate(static_cast<long long>(n) * applied_.fontHeight / 2);
                    remove = through;
                }
            } else {
                cursorX = NextTabStop(cursorX, 4LL * applied_.fontHeight);
                remove = 2;
            }
            break;
        case 'd':
            // Page clear keeps the text after "\d" as the new queue. It returns false so the pass
            // ends.
            PageClear(cursor);
            return false;
        case 'R':
            // On success RubyTag has rewritten the queue and reset queueFront_, so this step must
            // not advance it. An unclosed tag falls through, dropping only the backslash.
            if (*cursor == '[' && RubyTag(cursor))
                return true;
            break;
        default:
            break;
        }
    }
    const bool placed = buffer[0] != '\0' && PlaceCharacter(buffer, true, true, true);
    // While base characters are pending, placed glyphs join the newest group, and nothing goes to
    // stText because RubyTag already wrote the whole tag there. Each step counts one, whether a
    // character or a tag.
    if (pendingRubyBase_ > 0 && !rubyGroups_.empty()) {
        if (placed)
            rubyGroups_.back().baseGlyphs.push_back(glyphs_.back());
        --pendingRubyBase_;
    } else {
        stText += buffer;
    }
    // Taken off the front at the end of the pass: erasing here would move the rest every step.
    queueFront_ += remove;
    return true;
}

void StringLayout::PageClear(const char* rest)
{
    // The rest is copied first because it points into stBackQueue, which is cleared below.
    const std::string following(rest);
    stText.clear();
    stBackQueue.clear();
    queueFront_ = 0;
    stopPoints_.clear();
    stopIndex_ = -1;
    Relayout();
    stBackQueue = following;
    pendingRubyBase_ = 0;
}

// The tag reads "[base|settings...|ruby]". For "[AB|size=10|c]", base is AB, settings is size=10
// and ruby is c. Without a bar, everything is base and the ruby is empty.
bool StringLayout::RubyTag(const char* open)
{
    // Find the segments first: a tag that never closes changes nothing.
    std::vector<std::string> settings;
    std::string base, ruby;
    bool sawBar = false;
    const char* segment = open + 1;
    const char* at = segment;
    while (*at != '\0' && *at != ']') {
        if (*at == '|') {
            if (sawBar)
                settings.emplace_back(segment, at);
            else
                base.assign(segment, at);
            sawBar = true;
            segment = at + 1;
        }
        // Stepping by whole characters keeps a trail byte that equals "|" or "]" from being taken
        // as a delimiter.
        at = CharNextA(at);
    }
    if (*at != ']')
        return false;
    if (sawBar)
        ruby.assign(segment, at);
    else
        base.assign(segment, at);

    // The applied record is saved and restored below, so the ruby style covers only the ruby
    // glyphs.
    const StringLayoutProperty saved = applied_;
    applied_.scaleX = applied_.scaleY = 1.0f;
    applied_.addEdge = ruby_edge;
    // With no ruby size set, the size is a quarter of the font height but at least 8: font height
    // 24 gives 8 and 40 gives 10.
    applied_.fontHeight = ruby_size < 0 ? std::max(applied_.fontHeight / 4, 8) : ruby_size;
    applied_.fontWeight = ruby_weight;
    applied_.sharpEdge = true;
    RubyGroup group;
    group.offset = ruby_offset;
    // Settings are applied in order, so a later one wins; unknown ones are ignored.
    for (const std::string& setting : settings) {
        if (StartsWith(setting, "size="))
            applied_.fontHeight = SettingNumber(setting.substr(5));
        else if (StartsWith(setting, "offset="))
            group.offset = SettingNumber(setting.substr(7));
        else if (StartsWith(setting, "weight="))
            applied_.fontWeight = SettingNumber(setting.substr(7));
        else if (StartsWith(setting, "scale="))
            applied_.scaleX = applied_.scaleY = static_cast<float>(std::atof(setting.c_str() + 6));
    }
    rubyGroups_.push_back(std::move(group));
    // The queue becomes the base text followed by everything after "]". The base characters then
    // pass through MarkupStep one by one, and the bytes already worked off are dropped, which is
    // why queueFront_ goes back to 0.
    stBackQueue = base + std::string(at + 1);
    queueFront_ = 0;

    for (const char* character = ruby.c_str(); *character != '\0';) {
        const char* next = CharNextA(character);
        char buffer[8] = {};
        std::memcpy(buffer, character, static_cast<std::size_t>(next - character));
        const std::size_t before = glyphs_.size();
        // Ruby glyphs are placed at the cursor without advancing it and without the cache or
        // bitmap fonts; RubyPass moves them later. The size check skips tabs and line breaks,
        // which report true without adding a glyph.
        if (PlaceCharacter(buffer, false, false, false) && glyphs_.size() > before) {
            glyphs_.back()->ruby = true;
            rubyGroups_.back().rubyGlyphs.push_back(glyphs_.back());
        }
        character = next;
    }
    // The count is of characters, not bytes, matching the one-character-per-step countdown in
    // MarkupStep.
    int characters = 0;
    for (const char* character = base.c_str(); *character != '\0'; character = CharNextA(character))
        ++characters;
    pendingRubyBase_ = characters;
    applied_ = saved;
    // stText records the tag without its settings.
    stText += "\\R[" + base + "|" + ruby + "]";
    return true;
}

bool StringLayout::PlaceCharacter(const char* character, bool advance, bool useCache, bool useFonts)
{
    if (character == nullptr || character[0] == '\0')
        return false;
    if (character[0] == '\t') {
        // A tab steps to the next multiple of four font heights along the writing direction: x, or
        // y in vertical text.
        const long long step = 4LL * applied_.fontHeight;
        if (applied_.vertical)
            cursorY = NextTabStop(cursorY, step);
        else
            cursorX = NextTabStop(cursorX, step);
        return true;
    }
    if (character[0] == '\n') {
        NewLine();
        return true;
    }
    // The loop runs again after making a page or starting a new row, and measures the glyph afresh
    // each time.
    for (;;) {
        if (pages_.empty() || !pages_.back()) {
            // The page side is 512 when font height plus weight reaches 128 and 256 otherwise; the
            // sum is taken in long long.
            const int side = static_cast<long long>(applied_.fontHeight) + applied_.fontWeight >= 128 ? 512 : 256;
            if (!AddTexturePage(side, side))
                return false;
            continue;
        }
        // A changed record makes every hint stale, since hints hold entries only for the record in
        // the key.
        if (lookupKey_.SetRecord(applied_))
            ForgetCacheHints();
        lookupKey_.SetCharacter(character);
        const GlyphKey& key = lookupKey_;
        if (useCache) {
            const auto found = FindCached();
            // A cache hit shares the entry's sprite and page. It counts one more reference on that
            // page and refreshes lastUse.
            if (found != glyphCache_.end()) {
                SpriteCache& entry = *found->second;
                CharactorSprite& glyph = NewGlyph(entry.width, entry.height, entry.sprite, entry.page);
                ApplyVerticalAdjustments(character, glyph);
                glyph.byteLength = static_cast<int>(strnlen(character, GlyphKey::kCharacterBytes));
                if (entry.page)
                    ++entry.page->referenceCount;
                entry.lastUse = clock();
                ++glyphSerial_;
                if (advance)
                    AdvanceCursor(entry.width, entry.height);
                return true;
            }
        }
        // Bitmap fonts are tried only after a cache miss, and before the rasteriser.
        if (useFonts && PlaceBitmapGlyph(character, key, advance, useCache))
            return true;

        TextureContainer& page = *pages_.back();
        page.rasteriser->SetFormat(applied_);
        int w = 0, h = 0;
        page.rasteriser->Measure(character, &w, &h);
        // A glyph as wide or tall as the page, or with no size, is refused, since it could never
        // fit.
        if (w >= page.width || h >= page.height || w <= 0 || h <= 0)
            return false;
        // When the row is full, a new row starts below the tallest glyph of the old one.
        if (page.freeX + w >= page.width) {
            page.freeX = 0;
            page.rowTop += page.rowHeight;
            page.rowHeight = 0;
            continue;
        }
        // When the page is full, a new page is made. A page with no glyph yet cannot make room
        // that way, so the glyph is refused.
        if (page.rowTop + h >= page.height) {
            // A page with no glyph yet is as empty as it gets: the glyph cannot fit anywhere.
            if (!page.holdsGlyph)
                return false;
            const int side = static_cast<long long>(applied_.fontHeight) + applied_.fontWeight >= 128 ? 512 : 256;
            if (!AddTexturePage(side, side))
                return false;
            continue;
        }
        int written = 0, writtenHeight = 0;
        RasterizeGlyph(page, character, page.freeX, page.rowTop, &written, &writtenHeight);
        // The page counts one reference for this glyph, and one more below for its cache entry.
        ++page.referenceCount;
        page.dirty = true;

        const std::shared_ptr<TextureContainer> pageHandle = pages_.back();
        Sprite shown;
        // The sprite shows the cell of the page's GPU texture where the glyph was drawn.
        shown.Setup(page.gpuTexture, static_cast<float>(page.freeX), static_cast<float>(page.rowTop),
                    static_cast<float>(written), static_cast<float>(writtenHeight), 0.0f, 0.0f);
        CharactorSprite& glyph = NewGlyph(written, writtenHeight, shown, pageHandle);
        ApplyVerticalAdjustments(character, glyph);
        glyph.byteLength = static_cast<int>(strnlen(character, GlyphKey::kCharacterBytes));
        page.lastSerial = glyphSerial_++;
        page.holdsGlyph = true;
        if (useCache) {
            auto entry = std::make_shared<SpriteCache>();
            entry->width = written;
            entry->height = writtenHeight;
            entry->lastUse = clock();
            entry->sprite = glyph.sprite;
            entry->page = pageHandle;
            glyphCache_[key] = entry;
            ++page.referenceCount;
        }
        page.rowHeight = std::max(page.rowHeight, writtenHeight);
        // Glyphs on a row are one pixel apart.
        page.freeX += written + 1;
        if (advance)
            AdvanceCursor(written, writtenHeight);
        return true;
    }
}

StringLayout::GlyphCacheMap::iterator StringLayout::FindCached()
{
    std::uint64_t character = 0;
    std::memcpy(&character, lookupKey_.bytes, sizeof character);
    // The key's first eight character bytes are multiplied, and the top 6 bits of the product pick
    // one of the 64 hint slots. A hint counts only when its bytes match exactly.
    CacheHint& hint = cacheHints_[(character * 0x9E3779B97F4A7C15ull) >> 58];
    if (hint.valid && hint.character == character)
        return hint.entry;
    const auto found = glyphCache_.find(lookupKey_);
    if (found != glyphCache_.end())
        hint = CacheHint{character, true, found};
    return found;
}

void StringLayout::ForgetCacheHints()
{
    for (CacheHint& hint : cacheHints_)
        hint.valid = false;
}

StringLayout::CharactorSprite& StringLayout::NewGlyph(int width, int height, const Sprite& sprite,
                                                     std::shared_ptr<TextureContainer> page)
{
    // A glyph is reused from the spares when there is one; otherwise a new one is made.
    if (spareGlyphs_.empty()) {
        // Made around a copy of the sprite: a default sprite would make texture cells only to drop them.
        glyphs_.push_back(std::make_shared<CharactorSprite>(CharactorSprite{cursorX, cursorY, glyphSerial_, width, height,
                                                                            sprite, 0.0f, 0, std::move(page), false,
                                                                            applied_.scaleX, applied_.scaleY}));
        return *glyphs_.back();
    }
    // A glyph a rebuild let go: its sprite keeps the room its transform list had.
    glyphs_.push_back(std::move(spareGlyphs_.back()));
    spareGlyphs_.pop_back();
    CharactorSprite& glyph = *glyphs_.back();
    glyph.x = cursorX;
    glyph.y = cursorY;
    glyph.serial = glyphSerial_;
    glyph.width = width;
    glyph.height = height;
    glyph.sprite = sprite;
    glyph.rotation = 0.0f;
    glyph.byteLength = 0;
    glyph.page = std::move(page);
    glyph.ruby = false;
    glyph.scaleX = applied_.scaleX;
    glyph.scaleY = applied_.scaleY;
    return glyph;
}

const std::vector<std::shared_ptr<const BitmapFontResource>>& StringLayout::BitmapFonts()
{
    // The list is rebuilt only after FontList() or another change marks it stale.
    if (!fontsStale_)
        return bitmapFonts_;
    fontsStale_ = false;
    bitmapFonts_.clear();
    const std::shared_ptr<Layer> owner = owner_.lock();
    if (fontList_.empty() || !owner || owner->document == nullptr)
        return bitmapFonts_;
    // An id names the first resource that carries it.
    std::unordered_map<int, const std::shared_ptr<Resource>*> resourceOfId;
    for (const auto& resource : owner->document->resources)
        if (resource)
            resourceOfId.try_emplace(resource->resourceID, &resource);
    // A font named again adds nothing: it lacked the glyph the first time.
    std::unordered_set<const BitmapFontResource*> listed;
    for (const int id : fontList_) {
        const auto found = resourceOfId.find(id);
        if (found == resourceOfId.end())
            continue;
        // An id that names a resource other than a bitmap font is skipped.
        auto font = std::dynamic_pointer_cast<const BitmapFontResource>(*found->second);
        if (font && listed.insert(font.get()).second)
            bitmapFonts_.push_back(std::move(font));
    }
    return bitmapFonts_;
}

bool StringLayout::PlaceBitmapGlyph(const char* character, const GlyphKey& key, bool advance, bool useCache)
{
    const std::string_view text(character, strnlen(character, GlyphKey::kCharacterBytes));
    for (const std::shared_ptr<const BitmapFontResource>& font : BitmapFonts()) {
        ++fontLookups_;
        const BitmapGlyph* entry = font->FindGlyph(text);
        if (entry == nullptr)
            continue;
        Sprite shown;
        shown.Setup(font->texture, static_cast<float>(entry->x), static_cast<float>(entry->y),
                    static_cast<float>(entry->width), static_cast<float>(entry->height), 0.0f, 0.0f);
        const CharactorSprite& glyph = NewGlyph(entry->width, entry->height, shown, nullptr);
        // The current page's lastSerial takes this glyph's serial, though the glyph shows the
        // font's texture and not the page.
        if (!pages_.empty() && pages_.back())
            pages_.back()->lastSerial = glyphSerial_;
        ++glyphSerial_;
        if (useCache) {
            auto cached = std::make_shared<SpriteCache>();
            cached->width = entry->width;
            cached->height = entry->height;
            // A bitmap entry gets the highest lastUse and no page, so no page counts it.
            cached->lastUse = 0xFFFFFFFFu;
            cached->sprite = glyph.sprite;
            glyphCache_[key] = cached;
        }
        if (advance)
            AdvanceCursor(entry->width, entry->height);
        return true;
    }
    return false;
}

void StringLayout::RasterizeGlyph(TextureContainer& page, const char* character, int x, int y, int* width,
                                  int* height)
{
    *width = *height = 0;
    IGraphics* graphics = GraphicsInstance();
    if (graphics == nullptr || !page.systemTexture)
        return;
    const int textureWidth = page.width;
    const int textureHeight = page.height;
    // The lock spans the cell's corner to the page's lower right. The returned pointer is indexed
    // as the cell's top-left, with the pitch as row stride.
    RECT rect{x, y, textureWidth, textureHeight};
    int pitch = 0;
    const std::shared_ptr<void> locked = graphics->LockTextureRect(page.systemTexture, 0, &rect, 0, &pitch);
    // The pitch must hold a whole row of 4-byte pixels, or nothing is drawn and 0 by 0 is
    // reported.
    if (!locked || pitch < textureWidth * 4)
        return;
    const int pixelsPerRow = pitch / 4;
    // One target for every glyph instead of a zeroed page each: the rasteriser writes only the
    // cell it reports, which is zeroed again once copied.
    const std::size_t scratchPixels = static_cast<std::size_t>(pixelsPerRow) * textureHeight;
    // The scratch is reallocated only when the pitch or page height changes the pixel count.
    if (glyphScratch_.size() != scratchPixels)
        glyphScratch_.assign(scratchPixels, 0u);
    std::uint32_t* const scratch = glyphScratch_.data();
    page.rasteriser->SetTarget(scratch, textureWidth, textureHeight, pixelsPerRow);
    int reachedRight = 0, reachedBottom = 0;
    page.rasteriser->Draw(character, &reachedRight, &reachedBottom);
    // The copy is clamped to the room right of and below the cell.
    const int w = std::clamp(reachedRight, 0, textureWidth - x);
    const int h = std::clamp(reachedBottom, 0, textureHeight - y);
    auto* target = static_cast<std::uint32_t*>(locked.get());
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column) {
            const std::uint32_t pixel = scratch[static_cast<std::size_t>(row) * pixelsPerRow + column];
            // Only pixels with a nonzero top byte are written, so empty scratch pixels leave the
            // page as it was.
            if (pixel > 0x00FFFFFFu)
                target[static_cast<std::size_t>(row) * pixelsPerRow + column] = pixel;
        }
    // Everything the rasteriser reported is zeroed, even beyond the copied part, so the scratch is
    // blank for the next glyph.
    const int drawnWidth = std::clamp(reachedRight, 0, textureWidth);
    const int drawnHeight = std::clamp(reachedBottom, 0, textureHeight);
    for (int row = 0; row < drawnHeight; ++row)
        std::fill_n(scratch + static_cast<std::size_t>(row) * pixelsPerRow, drawnWidth, 0u);
    *width = w;
    *height = h;
}

void StringLayout::AdvanceCursor(int width, int height)
{
    // Vertical text advances by the font height and horizontal text by the glyph width, each plus
    // charactorSpace.
    if (applied_.vertical)
        cursorY = Saturate(static_cast<long long>(cursorY) + applied_.fontHeight + charactorSpace);
    else
        cursorX = Saturate(static_cast<long long>(cursorX) + width + charactorSpace);
    lineHeight_ = std::max(lineHeight_, height);
    lineWidth_ = std::max(lineWidth_, width);
    // A negative wordBreakWidth turns wrapping off. With a width of 100, x 80 plus a glyph of 24
    // gives 104, which breaks the line.
    if (wordBreakWidth >= 0 && (applied_.vertical ? cursorY : cursorX) >= wordBreakWidth)
        NewLine();
    // The width is the absolute x, since vertical columns move toward negative x.
    textAreaWidth = std::max(textAreaWidth, std::abs(cursorX));
    maxY_ = std::max(maxY_, cursorY);
}

void StringLayout::NewLine()
{
    pendingRubyBase_ = 0;
    if (applied_.vertical) {
        cursorY = 0;
        // A new vertical column moves left by the line space plus the widest glyph of the old
        // column. Both line measures then go back to the font height.
        cursorX = Saturate(static_cast<long long>(cursorX) - applied_.lineSpace - lineWidth_);
        lineHeight_ = lineWidth_ = applied_.fontHeight;
        textAreaWidth = std::max(textAreaWidth, std::abs(cursorX));
        maxY_ = std::max(maxY_, 0);
    } else {
        cursorY = Saturate(static_cast<long long>(cursorY) + applied_.lineSpace + lineHeight_);
        cursorX = 0;
        lineHeight_ = lineWidth_ = applied_.fontHeight;
        textAreaWidth = std::max(textAreaWidth, 0);
        maxY_ = std::max(maxY_, cursorY);
    }
}

}  // namespace Zan
