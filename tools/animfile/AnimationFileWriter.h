#pragma once

// Writes 2D animation data files field by field, for tests and the gxan tool. Every record kind
// of the format can be written, including ones a reader must refuse: the writer checks nothing.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Fixture::Animation {

struct MaskSlot {
    std::uint8_t used = 1;
    std::int32_t takeId = -1;
};

// Texture table entry. Versions 10 and 11 write only the name (128-byte field). From 12 on:
// kind 0 name, kind 4 name and sub-rectangle, any other kind its magic then rawBody (a packed
// bitmap body after "GXBM").
struct Texture {
    std::uint8_t kind = 0;
    std::string name;
    std::int32_t left = 0, top = 0, width = 0, height = 0;
    std::array<char, 4> magic = {'G', 'X', 'B', 'M'};
    std::vector<std::uint8_t> rawBody;
};

inline Texture NamedTexture(const std::string& name)
{
    Texture texture;
    texture.name = name;
    return texture;
}

struct SpriteLayer {
    std::int32_t texture = 0;
    std::int16_t x = 0, y = 0, width = 0, height = 0, offsetX = 0, offsetY = 0;
    std::uint8_t mode = 0;
    // Mode 2 only.
    std::int16_t blendCode = 0;
    std::uint32_t color = 0xFFFFFFFF;
    std::int16_t scaleX = 100, scaleY = 100;
    std::int16_t rotationX = 0, rotationY = 0, rotationZ = 0;
    std::uint8_t type = 0;  // 2..5: mask layer of slot type - 2
};

struct Box {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::int16_t angle = 0;  // box lists only
};

inline constexpr std::uint8_t kEffectLayerKind = 2;

struct KeyFrame {
    std::int16_t duration = 1;
    // One kind per layer: kEffectLayerKind takes the take's next effect layer; any other kind
    // takes the next record of sprites.
    std::vector<std::uint8_t> kinds;
    std::vector<SpriteLayer> sprites;
    std::array<std::int16_t, 24> values{};
    std::array<std::int32_t, 2> flags{};
    bool hasBody = false;
    Box body;
    std::vector<Box> secondBoxes;
    std::vector<Box> firstBoxes;
    std::array<std::int32_t, 3> pointX{};
    std::array<std::int32_t, 3> pointY{};
    // Count bytes as written (for malformed files); -1 writes the real count.
    int layerCountOverride = -1;
};

struct EffectLayer {
    std::int16_t binary = 0;
    std::array<float, 16> transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// id -1 is an alias record (aliasId, targetId); -2 continues the motion before it.
struct Take {
    std::int32_t id = 0;
    std::int32_t aliasId = 0, targetId = 0;
    std::array<std::int16_t, 2> takeValues{};
    bool loop = true;
    std::vector<EffectLayer> effectLayers;
    std::vector<KeyFrame> keyFrames;
};

struct File {
    std::int8_t version = 12;
    std::vector<MaskSlot> maskSlots;
    std::vector<Texture> textures;
    std::vector<std::string> effectBinaries;
    std::vector<Take> takes;
};

std::vector<std::uint8_t> WriteAnimationFile(const File& file);

// A take of one motion made of key frames that each show one cell of a texture.
Take CellTake(std::int32_t id, std::int32_t texture, const std::vector<std::int16_t>& durations, std::int16_t cellWidth,
              std::int16_t cellHeight);

}  // namespace Fixture::Animation
