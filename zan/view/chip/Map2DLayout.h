#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zan/core/serial/SerialClass.h"
#include "zan/view/chip/ChipLayout.h"
#include "zan/core/document/LayerLayout.h"
#include "zan/core/document/ScriptInstanceLink.h"

namespace Zan {

class ChipData;
class ChipResource;
class IRenderable;
class Layer;
class Resource;
class ResourceInfo;

// A mark that lives exactly as long as the object holding it (copies get their own), so that
// script values can tell whether the object is still there.
class LifeToken {
public:
    LifeToken() : cell_(std::make_shared<char>(0)) {}
    LifeToken(const LifeToken&) : LifeToken() {}
    LifeToken& operator=(const LifeToken&) { return *this; }
    std::weak_ptr<char> Watch() const { return cell_; }

private:
    std::shared_ptr<char> cell_;
};

// Draws a tile map: tiles naming chips of the owner layer's chip sheet. The arrangement sorts the
// tiles by their boxes and works out the margins a region query scans by; each update collects
// the tiles of a region (from the remembered start index), builds the missing sprites and fills
// the draw list; each frame draws it. The layer's own blits are left to the player.
// Game thread only.
class Map2DLayout final : public SerialClass<Map2DLayout, LayerLayout> {
public:
    static constexpr const char* kClassKey = "Map2DLayout";
    static constexpr const char* kLegacyKey = ".?AVC2DMapLayout@@";
    static void DeclareProperties(TMemBinder<Map2DLayout>& properties);

    Map2DLayout() = default;
    Map2DLayout(const Map2DLayout&) = default;
    Map2DLayout& operator=(const Map2DLayout&) = delete;
    ~Map2DLayout() override;

    // Arranges first; the tiles follow the record as class data (count, size 40, records).
    bool Save(IFileIO* stream) override;
    // Version 1; tile records of any size (the first 40 bytes are read, the rest skipped).
    bool Load(IFileIO* stream, int version) override;

    std::shared_ptr<LayerLayout> Clone() override;
    HRESULT SetOwner(const std::shared_ptr<Layer>& owner) override;
    HRESULT Update() override;
    HRESULT Render(float x, float y) override;
    HRESULT BindToScript() override;
    static HRESULT RegisterScriptClass(HSQUIRRELVM v);

    HRESULT UpdateRegion(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
    HRESULT PreArrangement();
    HRESULT QueryChips(std::vector<VisibleChip>* out, std::int32_t left, std::int32_t top, std::int32_t right,
                       std::int32_t bottom, std::int32_t* count, std::int32_t* hint);
    HRESULT BuildChipSprite(ChipLayout* tile);
    std::int32_t GetChipByPosition(std::int32_t x, std::int32_t y);
    bool SetChipRect(std::int32_t chipID, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
    bool SetChipLayout(std::int32_t index, std::int32_t left, std::int32_t top);
    ChipLayout* GetChipLayout(std::int32_t index);
    bool SetChipID(std::int32_t index, std::int32_t chipID);
    std::int32_t GetChipID(std::int32_t index) const;
    std::int32_t GetChipCount() const { return static_cast<std::int32_t>(chipLayouts.size()); }
    std::int32_t GetLeft() const { return chipLayouts.empty() ? 0 : chipLayouts.front().left; }
    std::int32_t GetRight() const;

    std::int32_t layerType = 0;
    std::int32_t maxChipWidth = 2147483647;
    std::int32_t maxChipHeight = 2147483647;
    std::int32_t mapChipLeft = 0;
    std::int32_t mapChipTop = 0;
    std::int32_t mapChipRight = 0;
    std::int32_t mapChipBottom = 0;
    std::vector<ChipLayout> chipLayouts;
    float alpha = 1.0f;
    float scale = 1.0f;
    std::int32_t blend = 1;
    std::int32_t textureFilter = 0;
    bool zTestEnable = false;
    bool zWriteEnable = false;
    bool alphaTestEnable = true;
    std::int32_t curringType = 0;

    const std::vector<std::shared_ptr<IRenderable>>& DrawList() const { return drawList_; }
    std::int32_t FirstVisibleHint() const { return firstVisibleHint_; }

private:
    std::shared_ptr<ChipData> LoadedTable() const;
    bool Bound();
    void DropSprites();

    std::vector<ChipInfo*> chipInfoCache_;
    std::vector<std::shared_ptr<ResourceInfo>> tileTextures_;
    std::weak_ptr<ChipData> boundChipData_;
    std::weak_ptr<Layer> owner_;
    // The owner's resource as a chip resource; held so that it cannot go while bound.
    std::shared_ptr<Resource> chipResourceHandle_;
    ChipResource* chipResource_ = nullptr;
    float renderOffsetX_ = 0.0f;
    float renderOffsetY_ = 0.0f;
    float renderZ_ = 0.0f;
    std::vector<std::shared_ptr<IRenderable>> drawList_;
    // Working lists of the region query, kept so that each update reuses their room.
    std::vector<std::int32_t> collectedScratch_;
    std::vector<VisibleChip> visibleScratch_;
    std::int32_t firstVisibleHint_ = 0;
    bool deferBind_ = false;
    OwnScriptInstance instance_;

public:
    const LifeToken life;
};

}  // namespace Zan
