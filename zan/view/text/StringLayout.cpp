/*
 * Lays out script text for a text layer as glyph sprites on texture pages. Text enters a back
 * queue; each Update, once the layout has an owner, consumes the queue a markup step at a time
 * within a time budget, uploads dirty pages, then runs the colour, ruby and positioning passes
 * whose sprites Render draws. Glyphs come from a cache, and each page counts the glyphs and cache
 * entries holding it; CollectUnused drops idle entries and unheld pages. Properties are bound by
 * name for scripts and saved as one record followed by font ids.
 */
#include "zan/view/text/StringLayout.h"

#include <algorithm>
#include <cstring>

#include "host/os/Timer.h"
#include "zan/core/document/LibzanSettings.h"
#include "zan/core/serial/Record.h"
#include "zan/core/document/Layer.h"
#include "zan/core/gx/DrawStates.h"
#include "zan/view/text/CharNext.h"

namespace Zan {
namespace {

std::uint32_t SystemClock() { return timeGetTime(); }

constexpr std::size_t kFaceNameBytes = 31;

}  // namespace

std::uint32_t (*StringLayout::clock)() = &SystemClock;
const char* const StringLayout::kDefaultFaceName = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e";

// Each property is exposed under its member's name; font_count is bound so the saved record
// carries the count Save sets.
void StringLayout::DeclareProperties(TMemBinder<StringLayout>& properties)
{
    properties.AddProperty<std::string>("stText", &StringLayout::stText);
    properties.AddProperty<std::string>("stBackQueue", &StringLayout::stBackQueue);
    properties.AddProperty<std::string>("stFontFaceName", &StringLayout::stFontFaceName);
    properties.AddProperty<int>("fontHeight", &StringLayout::fontHeight);
    properties.AddProperty<int>("fontWeight", &StringLayout::fontWeight);
    properties.AddProperty<int>("colorR", &StringLayout::colorR);
    properties.AddProperty<int>("colorG", &StringLayout::colorG);
    properties.AddProperty<int>("colorB", &StringLayout::colorB);
    properties.AddProperty<int>("charactorSpace", &StringLayout::charactorSpace);
    properties.AddProperty<int>("lineSpace", &StringLayout::lineSpace);
    properties.AddProperty<bool>("addEdge", &StringLayout::addEdge);
    properties.AddProperty<int>("alignment", &StringLayout::alignment);
    properties.AddProperty<int>("v_alignment", &StringLayout::v_alignment);
    properties.AddProperty<float>("scaleX", &StringLayout::scaleX);
    properties.AddProperty<float>("scaleY", &StringLayout::scaleY);
    properties.AddProperty<int>("wordBreakWidth", &StringLayout::wordBreakWidth);
    properties.AddProperty<bool>("priorDefaultFont", &StringLayout::priorDefaultFont);
    properties.AddProperty<int>("baseR", &StringLayout::baseR);
    properties.AddProperty<int>("baseG", &StringLayout::baseG);
    properties.AddProperty<int>("baseB", &StringLayout::baseB);
    properties.AddProperty<int>("edgeR", &StringLayout::edgeR);
    properties.AddProperty<int>("edgeG", &StringLayout::edgeG);
    properties.AddProperty<int>("edgeB", &StringLayout::edgeB);
    properties.AddProperty<bool>("sharpEdge", &StringLayout::sharpEdge);
    properties.AddProperty<bool>("vertical", &StringLayout::vertical);
    properties.AddProperty<int>("ruby_weight", &StringLayout::ruby_weight);
    properties.AddProperty<int>("ruby_size", &StringLayout::ruby_size);
    properties.AddProperty<bool>("ruby_edge", &StringLayout::ruby_edge);
    properties.AddProperty<int>("ruby_offset", &StringLayout::ruby_offset);
    properties.AddProperty<float>("alpha", &StringLayout::alpha);
    properties.AddProperty<int>("blend", &StringLayout::blend);
    properties.AddProperty<int>("colorR2", &StringLayout::colorR2);
    properties.AddProperty<int>("colorG2", &StringLayout::colorG2);
    properties.AddProperty<int>("colorB2", &StringLayout::colorB2);
    properties.AddProperty<bool>("useShadow", &StringLayout::useShadow);
    properties.AddProperty<float>("shadowOffsetX", &StringLayout::shadowOffsetX);
    properties.AddProperty<float>("shadowOffsetY", &StringLayout::shadowOffsetY);
    properties.AddProperty<int>("plotCharPerFrame", &StringLayout::plotCharPerFrame);
    properties.AddProperty<int>("plotSliceTime", &StringLayout::plotSliceTime);
    properties.AddProperty<Long>("font_count", &StringLayout::font_count);
}

// The face name prefers the settings' default font name and falls back to kDefaultFaceName when
// that is empty.
StringLayout::StringLayout()
    : stFontFaceName(DefaultFontName().empty() ? std::string(kDefaultFaceName) : DefaultFontName()),
      makeRasteriser_([] { return std::make_unique<FontGDI>(); })
{
    if (IGraphics* graphics = GraphicsInstance())
        deviceEvents_ = graphics->ConnectDeviceEvents([this] { OnDeviceLost(); }, [this] { OnDeviceReset(); });
}

StringLayout::~StringLayout()
{
    // The owner is told the byte range this object covers before anything in it is torn down.
    if (std::shared_ptr<Layer> owner = owner_.lock())
        owner->ForgetAliasesInto(this, sizeof *this);
    Clear();
    ClearCache();
    CollectUnused();
    deviceEvents_.reset();
}

bool StringLayout::Save(IFileIO* stream)
{
    if (stream == nullptr)
        return false;
    // Set just before writing, so the record always matches the ids that follow it.
    font_count = static_cast<std::int32_t>(fontList_.size());
    if (!WritePropertyRecord(stream, this))
        return false;
    for (int id : fontList_) {
        // Written as unsigned 32-bit numbers; Load casts them back, so negative ids survive the
        // round trip.
        const auto value = static_cast<std::uint32_t>(id);
        if (!stream->WriteNumber(value))
            return false;
    }
    return true;
}

bool StringLayout::Load(IFileIO* stream, int version)
{
    // Only version 1 is read. A loaded record marks the layout for a rebuild, and priorDefaultFont
    // replaces the saved face name with the settings' default when one is set.
    if (stream == nullptr || version != 1 || !ReadPropertyRecord(stream, this))
        return false;
    rebuild_ = true;
    if (priorDefaultFont && !DefaultFontName().empty())
        stFontFaceName = DefaultFontName();
    fontList_.clear();
    fontsStale_ = true;
    // A negative count is no list; a count claiming more ids than the stream holds is refused.
    constexpr std::uint32_t kIdBytes = 4;
    // A failure from here returns false with fontList_ holding only the ids read so far.
    if (font_count < 0 || !CountFits(stream, static_cast<std::uint32_t>(font_count), kIdBytes, "font id"))
        return false;
    for (std::int32_t i = 0; i < font_count; ++i) {
        std::uint32_t value = 0;
        if (!ReadU32(stream, value))
            return false;
        fontList_.push_back(static_cast<int>(value));
    }
    return true;
}

std::shared_ptr<LayerLayout> StringLayout::Clone()
{
    std::shared_ptr<StringLayout> clone;
    try {
        clone = std::make_shared<StringLayout>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Slicing assignment copies every record field; members outside the record are copied one by
    // one below.
    static_cast<StringLayoutProperty&>(*clone) = *this;
    clone->applied_ = applied_;
    clone->stText = stText;
    clone->stBackQueue = stBackQueue;
    clone->fontList_ = fontList_;
    clone->font_count = font_count;
    clone->stFontFaceName = stFontFaceName;
    clone->owner_ = owner_;
    clone->ruby_weight = ruby_weight;
    clone->ruby_size = ruby_size;
    clone->ruby_edge = ruby_edge;
    clone->ruby_offset = ruby_offset;
    clone->stopPoints_ = stopPoints_;
    clone->stopIndex_ = stopIndex_;
    clone->cursorX = cursorX;
    clone->cursorY = cursorY;
    clone->textAreaWidth = textAreaWidth;
    clone->maxY_ = maxY_;
    clone->makeRasteriser_ = makeRasteriser_;
    // The clone keeps its own (empty) glyph cache: shared entries would count pages twice.
    clone->Clear();
    clone->PushBack(stText.c_str());
    clone->textAreaWidth = textAreaWidth;
    clone->maxY_ = maxY_;
    return clone;
}

HRESULT StringLayout::SetOwner(const std::shared_ptr<Layer>& owner)
{
    // A null owner is refused and leaves the current one in place.
    if (!owner)
        return E_FAIL;
    owner_ = owner;
    fontsStale_ = true;
    return S_OK;
}

bool StringLayout::ContentSize(float& width, float& height) const
{
    width = static_cast<float>(textAreaWidth);
    height = static_cast<float>(TextAreaHeight());
    return true;
}

int StringLayout::TextAreaHeight() const
{
    // Summed in 64 bits and clamped, so a huge fontHeight or maxY_ cannot overflow int.
    const long long height = static_cast<long long>(std::max(lineHeight_, fontHeight)) + maxY_;
    return static_cast<int>(std::clamp<long long>(height, INT32_MIN, INT32_MAX));
}

void StringLayout::CopyFaceName(StringLayoutProperty& record) const
{
    // At most 31 bytes of the name, the rest zero: faceName stays terminated and its bytes are
    // fixed, as byte-wise glyph keys and record comparisons need.
    std::memset(record.faceName, 0, sizeof record.faceName);
    std::memcpy(record.faceName, stFontFaceName.data(), std::min(stFontFaceName.size(), kFaceNameBytes));
}

bool StringLayout::PushBack(const char* text)
{
    if (text == nullptr)
        return false;
    stBackQueue += text;
    return true;
}

bool StringLayout::Clear()
{
    stText.clear();
    stBackQueue.clear();
    rebuild_ = true;
    stopPoints_.clear();
    cursorX = cursorY = textAreaWidth = maxY_ = 0;
    stopIndex_ = -1;
    // With maxY_ at 0, TextAreaHeight of an empty layout is one line of fontHeight.
    lineHeight_ = lineWidth_ = fontHeight;
    CollectUnused();
    return true;
}

void StringLayout::ForgetGlyph(const std::shared_ptr<CharactorSprite>& glyph)
{
    if (glyph && glyph->page)
        --glyph->page->referenceCount;
}

// use_count 1 means this list is the glyph's only holder; the spare list stops growing at
// kSpareGlyphs.
void StringLayout::KeepSpare(std::shared_ptr<CharactorSprite>&& glyph)
{
    // Glyphs another layout or a ruby group still shows stay theirs.
    if (!glyph || glyph.use_count() != 1 || spareGlyphs_.size() >= kSpareGlyphs)
        return;
    // A spare holds no page and no texture, so neither outlives what placed it.
    static const TextureHandle kNoTexture;
    glyph->page.reset();
    glyph->sprite.Setup(kNoTexture, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    spareGlyphs_.push_back(std::move(glyph));
}

bool StringLayout::PopFront(int count)
{
    if (count < 0)
        return false;
    for (int i = 0; i < count; ++i) {
        // The front comes from laid-out glyphs first, then queued text a character at a time;
        // PopBack takes queued text first. A count beyond both stops early and still returns true.
        if (!glyphs_.empty()) {
            ForgetGlyph(glyphs_.front());
            glyphs_.pop_front();
        } else if (!stBackQueue.empty()) {
            stBackQueue.erase(0, static_cast<std::size_t>(CharNextA(stBackQueue.c_str()) - stBackQueue.c_str()));
        } else {
            break;
        }
    }
    // Dropped glyphs may leave pages unheld, so a non-zero count collects them.
    if (count != 0)
        CollectUnused();
    return true;
}

bool StringLayout::PopBack(int count)
{
    if (count < 0)
        return false;
    for (int i = 0; i < count; ++i) {
        if (!stBackQueue.empty()) {
            const char* start = stBackQueue.c_str();
            stBackQueue.erase(static_cast<std::size_t>(CharPrevA(start, start + stBackQueue.size()) - start));
        } else if (!glyphs_.empty()) {
            ForgetGlyph(glyphs_.back());
            glyphs_.pop_back();
        } else {
            break;
        }
    }
    if (count != 0)
        CollectUnused();
    return true;
}

bool StringLayout::SetText(const char* text)
{
    // Compared with the text already laid out, not the queue; an identical text returns false and
    // keeps the layout.
    if (text == nullptr || stText == text)
        return false;
    Clear();
    PushBack(text);
    return true;
}

int StringLayout::GetCharacterBytes(const char* text)
{
    return text == nullptr ? 0 : static_cast<int>(CharNextA(text) - text);
}

bool StringLayout::ReplicateText(StringLayout* other)
{
    if (other == nullptr)
        return false;
    // Counts are dropped before the copy and taken again after, so replicating onto itself leaves
    // every page count unchanged.
    for (const auto& glyph : glyphs_)
        ForgetGlyph(glyph);
    if (other != this)
        glyphs_ = other->glyphs_;
    for (const auto& glyph : glyphs_)
        if (glyph->page)
            ++glyph->page->referenceCount;
    Update();
    return true;
}

bool StringLayout::Rebuild()
{
    rebuild_ = true;
    return true;
}

bool StringLayout::ClearCache()
{
    for (const auto& [key, entry] : glyphCache_)
        if (entry->page)
            --entry->page->referenceCount;
    glyphCache_.clear();
    ForgetCacheHints();
    CollectUnused();
    return true;
}

bool StringLayout::IsStopEnd() const { return stopIndex_ >= static_cast<int>(stopPoints_.size()); }

int StringLayout::NextStopPoint()
{
    // At the end this returns 0 and leaves the index where it is.
    if (IsStopEnd())
        return 0;
    return ++stopIndex_;
}

int StringLayout::PrevStopPoint()
{
    if (stopIndex_ > 0)
        --stopIndex_;
    return stopIndex_;
}

int StringLayout::SetStopPoint(int index)
{
    // Clamped to -1 through the stop count: with 3 stops, 7 gives 3 and -5 gives -1.
    stopIndex_ = std::clamp(index, -1, static_cast<int>(stopPoints_.size()));
    return stopIndex_;
}

TextureHandle StringLayout::MakeTexture(int width, int height, D3DPOOL pool) const
{
    IGraphics* graphics = GraphicsInstance();
    if (graphics == nullptr)
        return TextureHandle();
    return graphics->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), D3DFMT_A8R8G8B8, pool, 0, 1);
}

bool StringLayout::AddTexturePage(int width, int height)
{
    std::shared_ptr<TextureContainer> page;
    try {
        page = std::make_shared<TextureContainer>();
        page->rasteriser = makeRasteriser_ ? makeRasteriser_() : std::make_unique<FontGDI>();
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The page counts as added once it has a rasteriser, whatever the two texture calls return.
    if (!page->rasteriser)
        return false;
    page->width = width;
    page->height = height;
    pages_.push_back(page);
    // The current face name goes into the script record before the rasteriser takes it as its
    // format.
    CopyFaceName(ScriptRecord());
    page->rasteriser->SetFormat(ScriptRecord());
    // A default-pool texture for drawing and a system-memory copy that UploadPages copies from.
    page->gpuTexture = MakeTexture(width, height, D3DPOOL_DEFAULT);
    page->systemTexture = MakeTexture(width, height, D3DPOOL_SYSTEMMEM);
    return true;
}

void StringLayout::CollectUnused()
{
    const std::uint32_t now = clock();
    // Idle limit in clock ticks (milliseconds with the system clock), shorter as pages grow: no
    // pages gives 300000, 2 pages 100000. Unsigned subtraction keeps the age right across a clock
    // wrap.
    const std::uint32_t limit = 300000u / static_cast<std::uint32_t>(pages_.size() + 1);
    for (auto entry = glyphCache_.begin(); entry != glyphCache_.end();) {
        if (now - entry->second->lastUse >= limit) {
            if (entry->second->page)
                --entry->second->page->referenceCount;
            entry = glyphCache_.erase(entry);
            ForgetCacheHints();
        } else {
            ++entry;
        }
    }
    // A page goes only when its last serial is below every glyph in view and nothing counts on it;
    // with no glyphs this stays INT_MAX, so unheld pages go.
    int oldest = 0x7FFFFFFF;
    for (const auto& glyph : glyphs_)
        oldest = std::min(oldest, glyph->serial);
    pages_.erase(std::remove_if(pages_.begin(), pages_.end(),
                                [oldest](const std::shared_ptr<TextureContainer>& page) {
                                    return !page || (page->lastSerial < oldest && page->referenceCount < 1);
                                }),
                 pages_.end());
}

void StringLayout::Relayout()
{
    // Consumed queue bytes are dropped first, so prepending the laid-out text puts the whole text
    // back in order.
    CompactQueue();
    stBackQueue = stText + stBackQueue;
    stText.clear();
    lineHeight_ = lineWidth_ = fontHeight;
    cursorX = cursorY = textAreaWidth = maxY_ = 0;
    // The rebuild makes the groups again from the tags kept in stText.
    rubyGroups_.clear();
    for (auto& glyph : glyphs_) {
        ForgetGlyph(glyph);
        KeepSpare(std::move(glyph));
    }
    glyphs_.clear();
    pendingRubyBase_ = 0;
    CollectUnused();
}

void StringLayout::CompactQueue()
{
    if (queueFront_ == 0)
        return;
    stBackQueue.erase(0, std::min(queueFront_, stBackQueue.size()));
    queueFront_ = 0;
}

void StringLayout::OnDeviceLost()
{
    // Only default-pool textures are released; system-memory copies stay for the reset to upload
    // again.
    for (const auto& page : pages_)
        if (page && page->gpuTexture)
            page->gpuTexture.Release();
}

void StringLayout::OnDeviceReset()
{
    for (const auto& page : pages_) {
        if (!page)
            continue;
        TextureHandle fresh = MakeTexture(page->width, page->height, D3DPOOL_DEFAULT);
        if (IUnknown* texture = fresh.Get()) {
            // Into the page's own cell, so the glyph sprites that share it show the new texture.
            texture->AddRef();
            page->gpuTexture.Reset(texture);
            page->gpuTexture.info = fresh.info;
            // Dirty, so the next UploadPages copies the system-memory image into the new texture.
            page->dirty = true;
        }
    }
}

void StringLayout::UploadPages()
{
    IGraphics* graphics = GraphicsInstance();
    if (graphics == nullptr)
        return;
    // A page stays dirty when the copy fails, so the next Update tries again.
    for (const auto& page : pages_)
        if (page && page->dirty && graphics->UpdateTexture(page->systemTexture, page->gpuTexture) >= 0)
            page->dirty = false;
}

HRESULT StringLayout::Update()
{
    const std::shared_ptr<Layer> owner = owner_.lock();
    const std::uint32_t now = clock();
    // While a wait deadline is ahead, the whole pass, upload included, is skipped.
    if (waitDeadline_ >= now)
        return S_OK;
    waitDeadline_ = 0;
    // The owner's resources may have changed since the last pass.
    fontsStale_ = true;
    {
        // The face name goes into both records before any glyph key is made, so the first glyph
        // of a layout is keyed like every later one.
        CopyFaceName(ScriptRecord());
        // Refreshed even without an owner, which then fails with E_FAIL before anything is laid
        // out.
        applied_ = ScriptRecord();
        if (!owner)
            return E_FAIL;
        if (rebuild_) {
            Relayout();
            rebuild_ = false;
        }
        // Forced off in both records, so only plotSliceTime limits a pass: at 5, a pass stops once
        // 5 ticks have gone.
        plotCharPerFrame = applied_.plotCharPerFrame = -1;
        const std::uint32_t start = clock();
        // The budget is looked at after the first character, so a pass always makes progress
        // even when the thread lost the processor right after taking the start time.
        bool first = true;
        while (queueFront_ < stBackQueue.size()) {
            if (waitDeadline_ != 0)
                break;
            if (!first && applied_.plotSliceTime >= 1 &&
                clock() - start >= static_cast<std::uint32_t>(applied_.plotSliceTime))
                break;
            first = false;
            // A failed step ends Update at once, without compacting the queue, uploading or
            // running the passes.
            if (!MarkupStep())
                return S_OK;
        }
        CompactQueue();
    }
    UploadPages();
    ColourPass();
    float x = 0.0f, y = 0.0f, z = 0.0f;
    owner->GetWorldPosition(&x, &y, &z);
    // 2147483520 is the largest float below 2^31, so the clamped cast stays in int range.
    ownerX_ = static_cast<int>(std::clamp(x, -2147483520.0f, 2147483520.0f));
    ownerY_ = static_cast<int>(std::clamp(y, -2147483520.0f, 2147483520.0f));
    RubyPass();
    PositioningPass();
    return S_OK;
}

HRESULT StringLayout::Render(float x, float y)
{
    const std::shared_ptr<Layer> owner = owner_.lock();
    if (!owner)
        return E_FAIL;
    if (!owner->visible)
        return S_OK;
    IGraphics* graphics = GraphicsInstance();
    if (graphics == nullptr)
        return E_FAIL;
    // The text layout leaves depth and the other states as it found them.
    static const DrawStates kTextStates = DrawStates()
                                              .KeepRender(D3DRS_SRCBLEND)
                                              .KeepRender(D3DRS_DESTBLEND)
                                              .KeepRender(D3DRS_BLENDOP)
                                              .Render(D3DRS_ALPHABLENDENABLE, 1)
                                              .Sampler(D3DSAMP_MAGFILTER, D3DTEXF_LINEAR)
                                              .Sampler(D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC)
                                              .Sampler(D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    const ScopedDrawStates states(*graphics, kTextStates);
    graphics->SetAlphaState(true, false);
    // Taken from applied_, so a script change to blend shows after the next Update.
    graphics->SetBlendMode(applied_.blend);
    for (const auto& glyph : glyphs_)
        glyph->sprite.Render(x, y, 0.0f);
    return S_OK;
}

}  // namespace Zan
