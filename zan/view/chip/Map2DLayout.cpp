/*
 * Lays out a tile map layer: a list of placed tiles that refer by id to chips of the owning
 * layer's ChipResource. SetOwner binds the resource, enables and loads the textures the tiles use
 * and caches each tile's chip record. PreArrangement works out each tile's rotated, scaled box,
 * sorts tiles by box left then top, and derives the map bounds and the largest box size.
 * QueryChips relies on that order to scan from a hint index and stop early, UpdateRegion turns the
 * tiles it finds into sprites in drawList_, and Render draws that list under the layout's sampler,
 * cull, depth and blend states.
 */
#include "zan/view/chip/Map2DLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "zan/core/resource/TextureResourceInfo.h"
#include "zan/core/serial/Record.h"
#include "zan/view/chip/ChipResource.h"
#include "zan/core/gx/DrawStates.h"
#include "zan/core/gx/zan_gx_common4.h"
#include "zan/core/document/Layer.h"
#include "zan/core/sprite/Sprite.h"

namespace Zan {

namespace {

constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kSmallest = std::numeric_limits<std::int32_t>::min();
// The angle constant of the arrangement (not a more precise pi: boxes depend on it).
constexpr double kPi = 3.1415926535;

// Sums and differences are 32-bit arithmetic: worked in 64 bits, then wrapped to 32.
std::int32_t Wrap32(std::int64_t value)
{
    // Keeps the low 32 bits, so the result wraps like 32-bit two's complement: 2147483647 + 1
    // becomes -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// Truncation toward zero into int32; values outside the range (and NaN) saturate.
std::int32_t Truncate32(double value)
{
    // Examples: 3.9 gives 3, -3.9 gives -3, 1e10 gives 2147483647 and NaN gives 0.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return kLargest;
    if (value <= -2147483648.0)
        return kSmallest;
    return static_cast<std::int32_t>(value);
}

template <class T>
void PutLittle(std::uint8_t* bytes, T value)
{
    // Copies the 4-byte bit pattern of T (an int32 or a float here) and stores it low byte first,
    // so the record layout does not depend on the host's byte order.
    std::uint32_t word = 0;
    std::memcpy(&word, &value, 4);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
}

template <class T>
T GetLittle(const std::uint8_t* bytes)
{
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
        word |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    T value;
    std::memcpy(&value, &word, 4);
    return value;
}

// Fields in the fixed 40-byte order: chipID, left, top, scaleX, scaleY, rotation, then the four
// box values, 4 bytes each; run-time fields are not stored.
void TileToBytes(const ChipLayout& tile, std::uint8_t (&bytes)[ChipLayout::kRecordBytes])
{
    PutLittle(bytes + 0, tile.chipID);
    PutLittle(bytes + 4, tile.left);
    PutLittle(bytes + 8, tile.top);
    PutLittle(bytes + 12, tile.scaleX);
    PutLittle(bytes + 16, tile.scaleY);
    PutLittle(bytes + 20, tile.rotation);
    PutLittle(bytes + 24, tile.boxLeft);
    PutLittle(bytes + 28, tile.boxTop);
    PutLittle(bytes + 32, tile.boxWidth);
    PutLittle(bytes + 36, tile.boxHeight);
}

void TileFromBytes(ChipLayout& tile, const std::uint8_t (&bytes)[ChipLayout::kRecordBytes])
{
    tile.chipID = GetLittle<std::int32_t>(bytes + 0);
    tile.left = GetLittle<std::int32_t>(bytes + 4);
    tile.top = GetLittle<std::int32_t>(bytes + 8);
    tile.scaleX = GetLittle<float>(bytes + 12);
    tile.scaleY = GetLittle<float>(bytes + 16);
    tile.rotation = GetLittle<float>(bytes + 20);
    tile.boxLeft = GetLittle<std::int32_t>(bytes + 24);
    tile.boxTop = GetLittle<std::int32_t>(bytes + 28);
    tile.boxWidth = GetLittle<std::int32_t>(bytes + 32);
    tile.boxHeight = GetLittle<std::int32_t>(bytes + 36);
}

}  // namespace

void Map2DLayout::DeclareProperties(TMemBinder<Map2DLayout>& properties)
{
    properties.AddProperty<int>("layerType", &Map2DLayout::layerType);
    properties.AddProperty<int>("maxChipWidth", &Map2DLayout::maxChipWidth);
    properties.AddProperty<int>("maxChipHeight", &Map2DLayout::maxChipHeight);
    properties.AddProperty<float>("alpha", &Map2DLayout::alpha);
    properties.AddProperty<float>("scale", &Map2DLayout::scale);
    properties.AddProperty<int>("blend", &Map2DLayout::blend);
    properties.AddProperty<int>("textureFilter", &Map2DLayout::textureFilter);
    properties.AddProperty<bool>("zTestEnable", &Map2DLayout::zTestEnable);
    properties.AddProperty<bool>("zWriteEnable", &Map2DLayout::zWriteEnable);
    properties.AddProperty<bool>("alphaTestEnable", &Map2DLayout::alphaTestEnable);
    properties.AddProperty<int>("curringType", &Map2DLayout::curringType);
    properties.AddProperty<int>("mapChipLeft", &Map2DLayout::mapChipLeft);
    properties.AddProperty<int>("mapChipRight", &Map2DLayout::mapChipRight);
    properties.AddProperty<int>("mapChipTop", &Map2DLayout::mapChipTop);
    properties.AddProperty<int>("mapChipBottom", &Map2DLayout::mapChipBottom);
}

Map2DLayout::~Map2DLayout()
{
    // owner_ is weak: a layer already destroyed is skipped, and a live one is passed this object's
    // address range.
    if (std::shared_ptr<Layer> owner = owner_.lock())
        owner->ForgetAliasesInto(this, sizeof *this);
}

bool Map2DLayout::Save(IFileIO* stream)
{
    if (stream == nullptr)
        return false;
    // Refreshes boxes and map bounds before they are written; if it fails (no owner or no table),
    // the values already held are saved as they are.
    PreArrangement();
    if (!WritePropertyRecord(stream, this))
        return false;
    // Tile count, then the record size (40 here), which Load uses to read records of other sizes.
    if (!WriteU32(stream, static_cast<std::uint32_t>(chipLayouts.size())) || !WriteU32(stream, ChipLayout::kRecordBytes))
        return false;
    for (const ChipLayout& tile : chipLayouts) {
        std::uint8_t bytes[ChipLayout::kRecordBytes];
        TileToBytes(tile, bytes);
        if (!stream->Write(bytes, ChipLayout::kRecordBytes))
            return false;
    }
    return true;
}

bool Map2DLayout::Load(IFileIO* stream, int version)
{
    if (stream == nullptr || version != 1 || !ReadPropertyRecord(stream, this))
        return false;
    std::uint32_t count = 0, recordSize = 0;
    if (!ReadU32(stream, count) || !ReadU32(stream, recordSize))
        return false;
    // Every tile takes its record's bytes of the file (a record size of 0 is refused), so the
    // tiles are known to be there before room is made for them.
    if (!CountFits(stream, count, recordSize, "tile"))
        return false;
    std::vector<ChipLayout> tiles;
    // Room is reserved only when the stream reports a non-negative size.
    if (stream->GetSize() >= 0)
        tiles.reserve(count);
    // Records longer than 40 bytes have their extra bytes skipped; shorter ones fill only the
    // first bytes of the buffer.
    const std::uint32_t readBytes = std::min(recordSize, ChipLayout::kRecordBytes);
    for (std::uint32_t i = 0; i < count; ++i) {
        ChipLayout tile;
        std::uint8_t bytes[ChipLayout::kRecordBytes];
        // The buffer starts as a default tile's bytes, so fields a short record lacks keep their
        // defaults: with a record size of 24 the scales and rotation are read and the four box
        // values stay 0.
        TileToBytes(tile, bytes);
        if (!stream->Read(bytes, static_cast<int>(readBytes)))
            return false;
        if (recordSize > readBytes)
            stream->SkipForward(recordSize - readBytes);
        TileFromBytes(tile, bytes);
        // Numbered by position within this load, from 0, even when the tiles are appended after
        // existing ones.
        tile.layoutID = static_cast<std::int32_t>(i);
        tiles.push_back(std::move(tile));
    }
    // Loaded tiles are appended to any already held.
    if (chipLayouts.empty())
        chipLayouts = std::move(tiles);
    else
        chipLayouts.insert(chipLayouts.end(), std::make_move_iterator(tiles.begin()), std::make_move_iterator(tiles.end()));
    return true;
}

std::shared_ptr<LayerLayout> Map2DLayout::Clone()
{
    try {
        auto clone = std::make_shared<Map2DLayout>(*this);
        // Copies share each tile's sprite. The flag makes the clone's first SetOwner leave it
        // unbound; the next Bound call then runs SetOwner again and binds it to the layer's
        // resource.
        clone->deferBind_ = true;
        return clone;
    } catch (const std::bad_alloc&) {
        // An allocation failure returns null instead of throwing.
        return nullptr;
    }
}

std::shared_ptr<ChipData> Map2DLayout::LoadedTable() const
{
    // Goes through Table, so a resource that holds only its file's bytes builds its table here.
    return chipResource_ != nullptr ? chipResource_->Table() : nullptr;
}

void Map2DLayout::DropSprites()
{
    for (ChipLayout& tile : chipLayouts)
        tile.sprite.reset();
}

HRESULT Map2DLayout::SetOwner(const std::shared_ptr<Layer>& owner)
{
    if (!owner)
        return E_FAIL;
    // A layer without a resource, or the first SetOwner after Clone, leaves the layout unbound but
    // still records the owner below.
    if (!owner->resource || deferBind_) {
        chipResource_ = nullptr;
        chipResourceHandle_.reset();
        deferBind_ = false;
    } else {
        auto* chips = dynamic_cast<ChipResource*>(owner->resource.get());
        // A resource of another kind fails before owner_ is replaced.
        if (chips == nullptr) {
            chipResource_ = nullptr;
            chipResourceHandle_.reset();
            return E_FAIL;
        }
        chipResource_ = chips;
        chipResourceHandle_ = owner->resource;
        if (std::shared_ptr<ChipData> table = chips->Table()) {
            // Texture ids of every tile whose chip exists: for example, chips with textures 3, 1,
            // 3 give 1 and 3 after the sort and unique.
            std::vector<std::int32_t> used;
            for (const ChipLayout& tile : chipLayouts)
                if (const ChipInfo* chip = chips->GetChipInfo(tile.chipID))
                    used.push_back(chip->textureID);
            std::sort(used.begin(), used.end());
            used.erase(std::unique(used.begin(), used.end()), used.end());
            // Each id used once: it marks all its entries at once.
            for (const std::int32_t id : used)
                chips->SetTextureEnabled(id, true);
            // Loads whatever is now enabled, against the folder of the resource's last successful
            // load.
            chips->LoadTextures(nullptr);
        }
    }
    owner_ = owner;
    // Sprites built for an earlier binding are dropped, so UpdateRegion rebuilds them from the new
    // resource.
    DropSprites();
    chipInfoCache_.clear();
    // The cache is indexed like chipLayouts, with a null entry for a tile whose chip is missing;
    // boundChipData_ records which table it was filled from.
    if (chipResource_ != nullptr) {
        boundChipData_ = chipResource_->Table();
        for (const ChipLayout& tile : chipLayouts) {
            ChipInfo* chip = chipResource_->GetChipInfo(tile.chipID);
            chipInfoCache_.push_back(chip);
            tileTextures_.push_back(chip != nullptr ? chipResource_->FindTexture(chip->textureID) : nullptr);
        }
    }
    return S_OK;
}

// Binds through SetOwner when no chip resource is bound; false when still none.
bool Map2DLayout::Bound()
{
    if (chipResource_ != nullptr)
        return true;
    std::shared_ptr<Layer> owner = owner_.lock();
    // This is how a cloned layout gets bound, since its deferred first SetOwner left chipResource_
    // null.
    if (owner)
        SetOwner(owner);
    return chipResource_ != nullptr;
}

HRESULT Map2DLayout::PreArrangement()
{
    if (owner_.expired() || !Bound())
        return E_FAIL;
    std::shared_ptr<ChipData> table = LoadedTable();
    if (!table)
        return E_FAIL;
    // The cache is cleared because the sort below reorders tiles; with boundChipData_ reset,
    // queries look chips up in the table and updates rebuild sprites.
    chipInfoCache_.clear();
    tileTextures_.clear();
    boundChipData_.reset();
    for (ChipLayout& tile : chipLayouts) {
        auto found = table->chips.find(tile.chipID);
        // A tile whose chip is missing gets its own position as box origin and keeps its old box
        // size.
        if (found == table->chips.end()) {
            tile.boxLeft = tile.left;
            tile.boxTop = tile.top;
            continue;
        }
        // Example: a 32x16 chip at (10, 20) with scale 2 and rotation 0 has its centre at (26, 28)
        // and corners from (-32, -16) to (32, 16), giving a box at (-6, 12) sized 64x32.
        const double width = found->second.width;
        const double height = found->second.height;
        const double cx = tile.left + width * 0.5;
        const double cy = tile.top + height * 0.5;
        const double x0 = -width * tile.scaleX * 0.5, x1 = width * tile.scaleX * 0.5;
        const double y0 = -height * tile.scaleY * 0.5, y1 = height * tile.scaleY * 0.5;
        const double corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
        // Rotation is in degrees; each corner turns about the chip's centre, not about the tile's
        // left and top.
        const double angle = tile.rotation * kPi / 180.0;
        const double cosine = std::cos(angle), sine = std::sin(angle);
        std::int32_t minX = kLargest, minY = kLargest, maxX = kSmallest, maxY = kSmallest;
        for (const auto& corner : corners) {
            const std::int32_t x = Truncate32(cx + corner[0] * cosine + corner[1] * sine);
            const std::int32_t y = Truncate32(cy - corner[0] * sine + corner[1] * cosine);
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
        }
        tile.boxLeft = minX;
        tile.boxTop = minY;
        tile.boxWidth = Wrap32(static_cast<std::int64_t>(maxX) - minX);
        tile.boxHeight = Wrap32(static_cast<std::int64_t>(maxY) - minY);
    }
    // QueryChips relies on this order: ascending box left, with ties broken by box top.
    std::sort(chipLayouts.begin(), chipLayouts.end(), [](const ChipLayout& a, const ChipLayout& b) {
        return a.boxLeft != b.boxLeft ? a.boxLeft < b.boxLeft : a.boxTop < b.boxTop;
    });
    // Twice the largest box size, so the 64x32 box above makes these 128 and 64; queries widen
    // their left and top margins by them.
    maxChipWidth = kSmallest;
    maxChipHeight = kSmallest;
    for (const ChipLayout& tile : chipLayouts) {
        maxChipWidth = std::max(maxChipWidth, Truncate32(tile.boxWidth * 2.0));
        maxChipHeight = std::max(maxChipHeight, Truncate32(tile.boxHeight * 2.0));
    }
    if (chipLayouts.empty()) {
        mapChipLeft = mapChipTop = mapChipRight = mapChipBottom = 0;
        return S_OK;
    }
    // The last tile seeds the right and bottom edges; the loop then takes each box's far edge and
    // the smallest left and top.
    mapChipLeft = chipLayouts.front().boxLeft;
    mapChipTop = chipLayouts.front().boxTop;
    mapChipRight = chipLayouts.back().boxLeft;
    mapChipBottom = chipLayouts.back().boxTop;
    for (const ChipLayout& tile : chipLayouts) {
        mapChipRight = std::max(mapChipRight, Wrap32(static_cast<std::int64_t>(tile.boxLeft) + tile.boxWidth));
        mapChipBottom = std::max(mapChipBottom, Wrap32(static_cast<std::int64_t>(tile.boxTop) + tile.boxHeight));
        mapChipLeft = std::min(mapChipLeft, tile.boxLeft);
        mapChipTop = std::min(mapChipTop, tile.boxTop);
    }
    return S_OK;
}

HRESULT Map2DLayout::QueryChips(std::vector<VisibleChip>* out, std::int32_t left, std::int32_t top, std::int32_t right,
                                std::int32_t bottom, std::int32_t* count, std::int32_t* hint)
{
    std::shared_ptr<Layer> owner = owner_.lock();
    if (!owner || out == nullptr || !Bound())
        return E_FAIL;
    std::shared_ptr<ChipData> table = LoadedTable();
    if (!table)
        return E_FAIL;
    std::int32_t localCount = 0;
    std::int32_t* counter = count;
    // Without a counter the list is cleared and filled from 0. With one, writing starts at
    // *counter clamped to the list's size, overwriting entries there and appending past the end; a
    // list of 5 with *counter 7 starts at 5.
    if (counter == nullptr) {
        out->clear();
        counter = &localCount;
    }
    *counter = std::clamp<std::int32_t>(*counter, 0, static_cast<std::int32_t>(out->size()));

    const auto tiles = static_cast<std::int32_t>(chipLayouts.size());
    // A hint strictly inside the tile list picks the scan: forward if the region's right reaches
    // the hinted tile's left, and backward too if the left margin does. Any other start scans
    // forward only, so a hint below 0 or past the end fails, and so does an empty layout.
    std::int32_t start = hint != nullptr ? *hint : 0;
    bool forward = true, backward = false;
    const std::int32_t ox = Truncate32(owner->dst_x);
    const std::int32_t oy = Truncate32(owner->dst_y);
    if (start > 0 && start < tiles) {
        const std::int32_t h = Wrap32(static_cast<std::int64_t>(ox) + chipLayouts[start].left);
        forward = right >= h;
        backward = Wrap32(static_cast<std::int64_t>(left) - maxChipWidth) <= h;
    }
    // *hint comes back as the lowest index collected, or 0 when none is.
    if (hint != nullptr)
        *hint = 0;

    // Cached records are used only while the cache matches the tile count and the table it was
    // filled from is still owned.
    const bool cached = chipInfoCache_.size() == chipLayouts.size() && !boundChipData_.expired();
    const std::int32_t marginLeft = Wrap32(static_cast<std::int64_t>(left) - maxChipWidth);
    const std::int32_t marginTop = Wrap32(static_cast<std::int64_t>(top) - maxChipHeight);
    std::vector<std::int32_t>& collected = collectedScratch_;
    collected.clear();
    if (forward) {
        if (start < 0 || start >= tiles)
            return E_FAIL;
        bool first = true;
        for (std::int32_t i = start; i < tiles; ++i) {
            const std::int32_t x = Wrap32(static_cast<std::int64_t>(ox) + chipLayouts[i].boxLeft);
            const std::int32_t y = Wrap32(static_cast<std::int64_t>(oy) + chipLayouts[i].boxTop);
            // Tiles are sorted by box left, so the first box past the right edge ends the forward
            // scan.
            if (x > right)
                break;
            if (x >= marginLeft && y <= bottom && y >= marginTop) {
                collected.push_back(i);
                if (hint != nullptr && first)
                    *hint = i;
                first = false;
            }
        }
    }
    if (backward) {
        // When both directions run, the backward scan starts just before the hint so that tile is
        // not collected twice.
        const std::int32_t from = forward ? start - 1 : start;
        if (from < 0 || from >= tiles)
            return E_FAIL;
        for (std::int32_t i = from; i >= 0; --i) {
            const std::int32_t x = Wrap32(static_cast<std::int64_t>(ox) + chipLayouts[i].boxLeft);
            const std::int32_t y = Wrap32(static_cast<std::int64_t>(oy) + chipLayouts[i].boxTop);
            if (x < marginLeft)
                break;
            if (x <= right && y <= bottom && y >= marginTop) {
                collected.push_back(i);
                if (hint != nullptr)
                    *hint = i;
            }
        }
    }
    for (std::int32_t index : collected) {
        ChipLayout& tile = chipLayouts[index];
        ChipInfo* chip = nullptr;
        if (cached) {
            chip = chipInfoCache_[index];
        } else {
            // An absent id gets a zero record of its own in the shared table.
            auto [entry, inserted] = table->chips.try_emplace(tile.chipID);
            if (inserted)
                entry->second.chipID = tile.chipID;
            chip = &entry->second;
        }
        // Float position including the layer's destination offset, kept on the tile.
        tile.f_left = static_cast<float>(tile.left) + owner->dst_x;
        tile.f_top = static_cast<float>(tile.top) + owner->dst_y;
        const VisibleChip entry{chip, &tile, index};
        if (*counter < static_cast<std::int32_t>(out->size()))
            (*out)[*counter] = entry;
        else
            out->push_back(entry);
        ++*counter;
    }
    return S_OK;
}

HRESULT Map2DLayout::Update() { return UpdateRegion(0, 0, kLargest, kLargest); }

HRESULT Map2DLayout::UpdateRegion(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    std::shared_ptr<Layer> owner = owner_.lock();
    if (!owner)
        return E_FAIL;
    if (!owner->visible)
        return S_OK;
    // The layer must still carry the resource this layout was bound to.
    if (!Bound() || owner->resource.get() != chipResource_)
        return E_FAIL;
    // Sprites built against a table nothing owns any more are dropped. This also happens after
    // PreArrangement resets the binding, and they are rebuilt below.
    if (boundChipData_.expired())
        DropSprites();
    // The list keeps its room from one update to the next; the counter starting at 0 overwrites it.
    std::vector<VisibleChip>& visible = visibleScratch_;
    std::int32_t count = 0;
    // The hint carries the lowest visible index from one update to the next, so each scan starts
    // near the tiles last shown.
    QueryChips(&visible, left, top, right, bottom, &count, &firstVisibleHint_);
    if (count == 0)
        return S_OK;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    owner->GetWorldPosition(&x, &y, &z);
    // Render adds this offset; Update passes left and top as 0, so there it is the layer's world
    // position.
    renderOffsetX_ = x - static_cast<float>(left);
    renderOffsetY_ = y - static_cast<float>(top);
    renderZ_ = z;
    drawList_.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        ChipLayout& tile = *visible[i].layout;
        if (!tile.sprite)
            BuildChipSprite(&tile);
        drawList_.push_back(tile.sprite);
    }
    // The layer's own blits are prepared (and drawn) by the player alone.
    return S_OK;
}

HRESULT Map2DLayout::BuildChipSprite(ChipLayout* tile)
{
    if (tile == nullptr || chipResource_ == nullptr)
        return E_FAIL;
    const ChipInfo* chip = chipResource_->GetChipInfo(tile->chipID);
    if (chip == nullptr)
        return E_FAIL;
    std::shared_ptr<ResourceInfo> texture = chipResource_->FindTexture(chip->textureID);
    if (!texture)
        return E_FAIL;
    std::shared_ptr<IRenderable> built;
    // Only texture resources produce a sprite. Any other kind leaves tile->sprite null, which
    // Render skips, while the texture and render position are still set.
    if (auto* picture = dynamic_cast<TextureResourceInfo*>(texture.get())) {
        auto sprite = std::make_shared<Sprite>();
        const float width = chip->width, height = chip->height;
        sprite->Setup(picture->texture, chip->left, chip->top, width, height, 0.0f, 0.0f);
        // The transforms apply in order: scale and rotation about the chip's centre, a move to the
        // tile position plus the chip's draw offset, then the layout scale about the origin.
        sprite->Scale(tile->scaleX, tile->scaleY, 1.0f, width * 0.5f, height * 0.5f, 0.0f);
        sprite->Rotate(0.0f, 0.0f, tile->rotation, width * 0.5f, height * 0.5f, 0.0f);
        sprite->Translate(static_cast<float>(static_cast<std::int64_t>(tile->left) + chip->drawOffsetX),
                          static_cast<float>(static_cast<std::int64_t>(tile->top) + chip->drawOffsetY), 0.0f);
        // Example: layout alpha 0.5 and tile alpha 1 give 127.5, stored as 127 in the top byte for
        // colour 0x7FFFFFFF; NaN gives 0.
        const float opacity = std::clamp(alpha * tile->alpha * 255.0f, 0.0f, 255.0f);
        const auto a = static_cast<std::uint32_t>(std::isnan(opacity) ? 0.0f : opacity);
        sprite->SetColor((a << 24) | 0xFFFFFFu);
        sprite->Scale(scale, scale, 1.0f, 0.0f, 0.0f, 0.0f);
        sprite->Build(0.0f, 0.0f, 0.0f);
        built = std::move(sprite);
    }
    tile->sprite = std::move(built);
    tile->texture = std::move(texture);
    tile->renderLeft = static_cast<float>(static_cast<std::int64_t>(tile->left) + chip->drawOffsetX);
    tile->renderTop = static_cast<float>(static_cast<std::int64_t>(tile->top) + chip->drawOffsetY);
    return S_OK;
}

HRESULT Map2DLayout::Render(float x, float y)
{
    std::shared_ptr<Layer> owner = owner_.lock();
    if (!owner)
        return E_FAIL;
    if (!owner->visible)
        return S_OK;
    if (!owner->resource || chipResource_ == nullptr || owner->resource.get() != chipResource_)
        return E_FAIL;
    IGraphics* graphics = GraphicsInstance();
    if (graphics == nullptr)
        return E_FAIL;
    // textureFilter 1 is linear and anything else point; curringType 1 culls counter-clockwise, 2
    // clockwise, and any other value culls nothing.
    const DWORD filter = textureFilter == 1 ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    const DrawStates tileStates = DrawStates()
                                      .Sampler(D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP)
                                      .Sampler(D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP)
                                      .Sampler(D3DSAMP_MAGFILTER, filter)
                                      .Sampler(D3DSAMP_MINFILTER, filter)
                                      .Sampler(D3DSAMP_MIPFILTER, filter)
                                      .Render(D3DRS_CULLMODE, curringType == 1   ? D3DCULL_CCW
                                                              : curringType == 2 ? D3DCULL_CW
                                                                                 : D3DCULL_NONE);
    // The states object lives until the call returns, so it covers every sprite drawn.
    const ScopedDrawStates states(*graphics, tileStates);
    graphics->SetDepthState(zTestEnable, zWriteEnable);
    graphics->SetBlendMode(0);
    graphics->SetAlphaState(true, alphaTestEnable);
    graphics->SetBlendMode(blend);
    // Only the list the last UpdateRegion built is drawn; null entries are skipped.
    for (const auto& sprite : drawList_)
        if (sprite)
            sprite->Render(x + renderOffsetX_, y + renderOffsetY_, renderZ_);
    // The layer's blits are drawn by the player right after the layout, not here as well.
    static const TextureHandle kNoTexture;
    // Clears stage 0 so no chip texture stays bound after the layout.
    graphics->SetTexture(kNoTexture, 0);
    return S_OK;
}

std::int32_t Map2DLayout::GetChipByPosition(std::int32_t x, std::int32_t y)
{
    std::vector<VisibleChip> found;
    // The window reaches the largest box size on each side of the point; no counter is passed, so
    // found starts empty.
    if (FAILED(QueryChips(&found, Wrap32(static_cast<std::int64_t>(x) - maxChipWidth),
                          Wrap32(static_cast<std::int64_t>(y) - maxChipHeight),
                          Wrap32(static_cast<std::int64_t>(x) + maxChipWidth),
                          Wrap32(static_cast<std::int64_t>(y) + maxChipHeight), nullptr, nullptr)))
        return -1;
    // The first entry whose unscaled chip rectangle at the tile's left and top holds the point
    // wins, with right and bottom edges excluded and rotation and scale ignored: a 32x16 chip at
    // (10, 20) holds (10, 20) but not (42, 20).
    for (const VisibleChip& entry : found) {
        if (entry.chip == nullptr)
            continue;
        const ChipLayout& tile = *entry.layout;
        if (tile.left <= x && x < static_cast<std::int64_t>(tile.left) + entry.chip->width && tile.top <= y &&
            y < static_cast<std::int64_t>(tile.top) + entry.chip->height)
            return entry.index;
    }
    return -1;
}

std::int32_t Map2DLayout::GetRight() const
{
    if (chipLayouts.empty())
        return 0;
    // With no table the answer is the last tile's left; with no tiles it is 0.
    const std::int32_t last = chipLayouts.back().left;
    if (chipResource_ == nullptr || !chipResource_->Table())
        return last;
    std::int32_t right = last;
    // Scans back from the last tile while lefts stay within maxChipWidth of its left, keeping the
    // furthest left plus chip width.
    const std::int64_t limit = static_cast<std::int64_t>(last) - maxChipWidth;
    for (auto tile = chipLayouts.rbegin(); tile != chipLayouts.rend() && tile->left >= limit; ++tile)
        if (const ChipInfo* chip = chipResource_->GetChipInfo(tile->chipID))
            right = std::max(right, Wrap32(static_cast<std::int64_t>(tile->left) + chip->width));
    return right;
}

bool Map2DLayout::SetChipRect(std::int32_t chipID, std::int32_t left, std::int32_t top, std::int32_t width,
                              std::int32_t height)
{
    if (chipResource_ == nullptr || !chipResource_->Table())
        return false;
    ChipInfo* chip = chipResource_->GetChipInfo(chipID);
    if (chip == nullptr)
        return false;
    // Values are narrowed to 16 bits. The record lives in the resource's table, so other layouts
    // of that resource see the change too, but only this layout drops its sprites for the chip.
    chip->left = static_cast<std::int16_t>(left);
    chip->top = static_cast<std::int16_t>(top);
    chip->width = static_cast<std::int16_t>(width);
    chip->height = static_cast<std::int16_t>(height);
    for (ChipLayout& tile : chipLayouts)
        if (tile.chipID == chipID)
            tile.sprite.reset();
    return true;
}

bool Map2DLayout::SetChipLayout(std::int32_t index, std::int32_t left, std::int32_t top)
{
    ChipLayout* tile = GetChipLayout(index);
    if (tile == nullptr)
        return false;
    // The box and the sort order stay as they were until the next PreArrangement.
    tile->left = left;
    tile->top = top;
    tile->sprite.reset();
    return true;
}

ChipLayout* Map2DLayout::GetChipLayout(std::int32_t index)
{
    if (index < 0 || index >= static_cast<std::int32_t>(chipLayouts.size()))
        return nullptr;
    return &chipLayouts[index];
}

bool Map2DLayout::SetChipID(std::int32_t index, std::int32_t chipID)
{
    ChipLayout* tile = GetChipLayout(index);
    if (tile == nullptr)
        return false;
    tile->chipID = chipID;
    return true;
}

std::int32_t Map2DLayout::GetChipID(std::int32_t index) const
{
    // -1 for an index outside the tile list.
    if (index < 0 || index >= static_cast<std::int32_t>(chipLayouts.size()))
        return -1;
    return chipLayouts[index].chipID;
}

}  // namespace Zan
