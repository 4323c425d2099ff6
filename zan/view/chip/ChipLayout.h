#pragma once

#include <cstdint>
#include <memory>

namespace Zan {

class IRenderable;
class ResourceInfo;
struct ChipInfo;

// One placed tile of a tile map: the persisted 40-byte record (chip, position, scale, rotation,
// the box worked out by the arrangement), then run-time state. Copies share the sprite.
struct ChipLayout {
    static constexpr std::uint32_t kRecordBytes = 40;

    std::int32_t chipID = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float rotation = 0.0f;
    std::int32_t boxLeft = 0;
    std::int32_t boxTop = 0;
    std::int32_t boxWidth = 0;
    std::int32_t boxHeight = 0;

    float f_left = 0.0f;
    float f_top = 0.0f;
    std::int32_t layoutID = 0;
    bool visible = true;
    float alpha = 1.0f;
    std::shared_ptr<IRenderable> sprite;
    std::shared_ptr<ResourceInfo> texture;
    float renderLeft = 0.0f;
    float renderTop = 0.0f;
};

// One tile a region query collected.
struct VisibleChip {
    ChipInfo* chip = nullptr;
    ChipLayout* layout = nullptr;
    std::int32_t index = 0;
};

}  // namespace Zan
