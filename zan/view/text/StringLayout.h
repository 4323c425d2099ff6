#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zan/core/serial/SerialClass.h"
#include "zan/core/gx/zan_gx_common4.h"
#include "zan/core/document/LayerLayout.h"
#include "zan/core/document/ScriptInstanceLink.h"
#include "zan/core/sprite/Sprite.h"
#include "zan/view/text/FontGDI.h"
#include "zan/view/text/GlyphKey.h"
#include "zan/view/text/StringLayoutProperty.h"

namespace Zan {

class BitmapFontResource;

// The layer layout that shows text. Scripts queue code page 932 text with inline markup; each
// update pass works a piece of the queue off into glyph sprites (bitmap-font pictures or glyphs
// the GDI rasteriser draws into texture pages), lays them out in lines or right-to-left
// columns, then colours, aligns and places them at the owner's position. Identical glyphs (same
// character, same applied record byte for byte) are drawn once and shared through the glyph
// cache.
//
// Threads: the game thread only (script calls, the player's update and draw), so it takes no
// lock. The device-event handlers run where the device is reset and touch only the pages' GPU
// textures and dirty marks.
class StringLayout final : public SerialClass<StringLayout, LayerLayout>, public StringLayoutProperty {
public:
    struct TextureContainer;
    struct SpriteCache;

    // One placed glyph.
    struct CharactorSprite {
        int x = 0;
        int y = 0;
        int serial = 0;
        int width = 0;
        int height = 0;
        Sprite sprite;
        float rotation = 0.0f;
        int byteLength = 0;
        std::shared_ptr<TextureContainer> page;
        bool ruby = false;
        float scaleX = 1.0f;
        float scaleY = 1.0f;
    };

    // One ruby tag: its annotation glyphs, the glyphs of its base text and their distance.
    struct RubyGroup {
        std::deque<std::shared_ptr<CharactorSprite>> rubyGlyphs;
        std::deque<std::shared_ptr<CharactorSprite>> baseGlyphs;
        int offset = 0;
    };

    using RasteriserFactory = std::function<std::unique_ptr<FontGDI>()>;

    static constexpr const char* kClassKey = "StringLayout";
    static constexpr const char* kLegacyKey = ".?AVCStringLayout@@";
    static void DeclareProperties(TMemBinder<StringLayout>& properties);
    // The multimedia clock the layout reads (milliseconds, unsigned wrap); tests drive it.
    static std::uint32_t (*clock)();
    // The face a layout takes when the library names none.
    static const char* const kDefaultFaceName;

    StringLayout();
    ~StringLayout() override;
    StringLayout(const StringLayout&) = delete;
    StringLayout& operator=(const StringLayout&) = delete;

    bool Save(IFileIO* stream) override;
    bool Load(IFileIO* stream, int version) override;

    std::shared_ptr<LayerLayout> Clone() override;
    HRESULT SetOwner(const std::shared_ptr<Layer>& owner) override;
    HRESULT Update() override;
    HRESULT Render(float x, float y) override;
    HRESULT BindToScript() override;
    static HRESULT RegisterScriptClass(HSQUIRRELVM v);
    // The laid-out text: textAreaWidth by textAreaHeight.
    bool ContentSize(float& width, float& height) const override;

    // Queue operations (script methods of the same names).
    bool PushBack(const char* text);
    bool Clear();
    bool PopFront(int count);
    bool PopBack(int count);
    bool SetText(const char* text);
    static int GetCharacterBytes(const char* text);
    bool ReplicateText(StringLayout* other);
    bool Rebuild();
    bool ClearCache();
    bool IsStopEnd() const;
    int NextStopPoint();
    int PrevStopPoint();
    int SetStopPoint(int index);

    // Placement of one character (up to 8 bytes); true when a glyph was made or a tab or line
    // break applied.
    bool PlaceCharacter(const char* character, bool advance, bool useCache, bool useFonts);
    void AdvanceCursor(int width, int height);
    void NewLine();

    bool AddTexturePage(int width, int height);
    void CollectUnused();
    void Relayout();
    void OnDeviceLost();
    void OnDeviceReset();

    int TextAreaHeight() const;
    int MaximumY() const { return maxY_; }
    int StopIndex() const { return stopIndex_; }
    const std::vector<int>& StopPoints() const { return stopPoints_; }
    const std::deque<std::shared_ptr<CharactorSprite>>& Glyphs() const { return glyphs_; }
    const std::vector<std::shared_ptr<TextureContainer>>& Pages() const { return pages_; }
    using GlyphCacheMap = std::map<GlyphKey, std::shared_ptr<SpriteCache>>;
    const GlyphCacheMap& GlyphCache() const { return glyphCache_; }
    const std::deque<RubyGroup>& RubyGroups() const { return rubyGroups_; }
    const StringLayoutProperty& AppliedRecord() const { return applied_; }
    // The bitmap fonts' resource ids, tried in order; a change through this is seen by the next
    // glyph placed.
    std::vector<int>& FontList()
    {
        fontsStale_ = true;
        return fontList_;
    }
    // Fonts looked at for glyphs since the layout was made: one lookup each, whatever the length
    // of the font list or of each font's table.
    std::uint64_t FontLookups() const { return fontLookups_; }
    // Every page made from now on draws with what this makes (the GDI rasteriser by default).
    void SetRasteriserFactory(RasteriserFactory factory) { makeRasteriser_ = std::move(factory); }

    std::string stText;
    std::string stBackQueue;
    std::int32_t font_count = 0;
    std::string stFontFaceName;
    int ruby_weight = 0;
    int ruby_size = -1;
    bool ruby_edge = false;
    int ruby_offset = 0;
    int cursorX = 0;
    int cursorY = 0;
    int textAreaWidth = 0;

private:
    StringLayoutProperty& ScriptRecord() { return *this; }
    void CopyFaceName(StringLayoutProperty& record) const;
    // One step of the queue work; false when the pass must end at once (page clear).
    bool MarkupStep();
    // False (nothing changed) when the tag never closes.
    bool RubyTag(const char* open);
    void PageClear(const char* rest);
    // Takes the bytes the pass worked off from the front of the queue.
    void CompactQueue();
    void ApplyVerticalAdjustments(const char* character, CharactorSprite& glyph) const;
    void RasterizeGlyph(TextureContainer& page, const char* character, int x, int y, int* width, int* height);
    CharactorSprite& NewGlyph(int width, int height, const Sprite& sprite, std::shared_ptr<TextureContainer> page);
    // The cache entry of lookupKey_ (its character bytes looked up among the recent hits first).
    GlyphCacheMap::iterator FindCached();
    void ForgetCacheHints();
    bool PlaceBitmapGlyph(const char* character, const GlyphKey& key, bool advance, bool useCache);
    // The fonts of the font list found among the owner document's resources, each once, in list
    // order: made again when the list, the owner or the pass changed.
    const std::vector<std::shared_ptr<const BitmapFontResource>>& BitmapFonts();
    void UploadPages();
    void ColourPass();
    void RubyPass();
    void PositioningPass();
    void ForgetGlyph(const std::shared_ptr<CharactorSprite>& glyph);
    // Keeps a dropped glyph for the next one placed (no allocation per glyph on a rebuild).
    void KeepSpare(std::shared_ptr<CharactorSprite>&& glyph);
    TextureHandle MakeTexture(int width, int height, D3DPOOL pool) const;

    StringLayoutProperty applied_;
    std::vector<int> fontList_;
    std::vector<std::shared_ptr<const BitmapFontResource>> bitmapFonts_;
    bool fontsStale_ = true;
    std::uint64_t fontLookups_ = 0;
    std::weak_ptr<Layer> owner_;
    std::vector<std::shared_ptr<TextureContainer>> pages_;
    std::deque<std::shared_ptr<CharactorSprite>> glyphs_;
    std::deque<RubyGroup> rubyGroups_;
    static constexpr std::size_t kSpareGlyphs = 16384;
    std::vector<std::shared_ptr<CharactorSprite>> spareGlyphs_;
    // A page-sized target the rasteriser draws each glyph into; all zero between glyphs.
    std::vector<std::uint32_t> glyphScratch_;
    int pendingRubyBase_ = 0;
    GlyphCacheMap glyphCache_;
    // The key of the last placed character, rewritten for the next one.
    GlyphKey lookupKey_{"", StringLayoutProperty{}};
    // Recent cache hits by the key's character bytes, for the record the key holds; all are
    // forgotten when that record changes or an entry leaves the cache.
    struct CacheHint {
        std::uint64_t character = 0;
        bool valid = false;
        GlyphCacheMap::iterator entry;
    };
    std::array<CacheHint, 64> cacheHints_{};
    int glyphSerial_ = 0;
    int maxY_ = 0;
    int lineHeight_ = 16;
    int lineWidth_ = 16;
    int ownerX_ = 0;
    int ownerY_ = 0;
    bool rebuild_ = false;
    std::vector<int> stopPoints_;
    int stopIndex_ = -1;
    DeviceEvents deviceEvents_;
    std::uint32_t waitDeadline_ = 0;
    // Bytes at the front of stBackQueue that the running pass has already worked off.
    std::size_t queueFront_ = 0;
    RasteriserFactory makeRasteriser_;
    OwnScriptInstance instance_;
};

// One glyph page: a texture the rasteriser draws into in system memory, its GPU copy that
// sprites show, and the row-by-row fill state.
struct StringLayout::TextureContainer {
    int freeX = 0;
    int rowTop = 0;
    int rowHeight = 0;
    int width = 0;
    int height = 0;
    int lastSerial = 0;
    std::unique_ptr<FontGDI> rasteriser;
    TextureHandle gpuTexture;
    TextureHandle systemTexture;
    int referenceCount = 0;
    // Also set by the device-reset handler.
    std::atomic<bool> dirty{false};
    // Whether a glyph was ever drawn here (a page without one cannot make room by moving on).
    bool holdsGlyph = false;
};

// One glyph-cache entry: the sprite a glyph shows and the page it lives on (none for bitmap
// fonts, whose entries never age).
struct StringLayout::SpriteCache {
    int width = 0;
    int height = 0;
    std::uint32_t lastUse = 0;
    Sprite sprite;
    std::shared_ptr<TextureContainer> page;
};

}  // namespace Zan
