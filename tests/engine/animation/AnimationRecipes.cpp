/*
 * Builds the animation file descriptions that the reader tests share. Cell, Frame, Motion and
 * Alias each fill one fixture record from only the fields they take. RichFile combines them into
 * one file with mask slots, four textures of different kinds, an effect binary name, and takes
 * covering aliases, motions, a repeated id and per-frame data. RichFiles serialises that file with
 * WriteAnimationFile and pairs it with the two PNG pictures its named textures use, keyed by those
 * names, so a test can place the whole map on disk or in an archive.
 */
#include "tests/engine/animation/AnimationRecipes.h"

#include "tests/engine/animation/AnimationFixture.h"
#include "tools/gxbm/PackedImageWriter.h"

namespace EngineTests {

using namespace Fixture::Animation;

// Fields not passed here (offsets, mode, blend code, colour and the rest) keep the SpriteLayer
// defaults; type defaults to 0 through the header declaration.
SpriteLayer Cell(std::int32_t texture, std::int16_t x, std::int16_t width, std::int16_t height, std::uint8_t type)
{
    SpriteLayer s;
    s.texture = texture;
    s.x = x;
    s.width = width;
    s.height = height;
    s.type = type;
    return s;
}

// The kinds and sprites lists are moved in and never checked against each other: the second key
// frame of take 5 passes one kind and no sprites.
KeyFrame Frame(std::int16_t duration, std::vector<std::uint8_t> kinds, std::vector<SpriteLayer> sprites)
{
    KeyFrame k;
    k.duration = duration;
    k.kinds = std::move(kinds);
    k.sprites = std::move(sprites);
    return k;
}

Take Motion(std::int32_t id, std::vector<KeyFrame> keyFrames)
{
    Take t;
    t.id = id;
    t.keyFrames = std::move(keyFrames);
    return t;
}

// An alias record carries id -1 and links alias to target; Alias(9, 99) below names a target that
// no take in RichFile has.
Take Alias(std::int32_t alias, std::int32_t target)
{
    Take t;
    t.id = -1;
    t.aliasId = alias;
    t.targetId = target;
    return t;
}

File RichFile()
{
    File f;
    f.maskSlots = {{1, 20}, {0, -1}, {1, 30}};
    f.textures.push_back(NamedTexture("sheet.png"));
    Texture sub = NamedTexture("big.png");
    sub.kind = 4;
    sub.left = 90;
    sub.top = 10;
    sub.width = 20;
    sub.height = 5;
    f.textures.push_back(sub);
    Texture packed;
    packed.kind = 7;
    // Texture 2 has no file name, only a raw body: the writer's output for a picture filled from
    // 64 bytes of 0xFF, kept from its fifth byte on.
    const std::vector<std::uint8_t> gxbm = Fixture::WritePackedImage(32, 4, 4, 4, std::vector<std::uint8_t>(64, 0xFF));
    packed.rawBody.assign(gxbm.begin() + 4, gxbm.end());
    f.textures.push_back(packed);
    Texture other;
    other.kind = 9;
    other.magic = {'A', 'B', 'C', 'D'};
    f.textures.push_back(other);
    f.effectBinaries = {"spark.fxb"};

    // Take order matters here: the alias for 7 comes before its target 5 exists, and two takes
    // later share id -2.
    f.takes.push_back(Alias(7, 5));
    Take five = Motion(5, {});
    five.takeValues = {7, -8};
    five.loop = false;
    five.effectLayers.resize(2);
    five.effectLayers[1].transform[12] = 40.0f;
    KeyFrame k0 = Frame(3, {2, 0, 2}, {Cell(0, 32, 32, 32)});
    k0.sprites[0].offsetX = 4;
    k0.sprites[0].offsetY = 6;
    k0.values[0] = 11;
    k0.values[23] = -5;
    k0.flags = {1, -2};
    k0.hasBody = true;
    k0.body = {0, 0, 9, 19, 0};
    k0.secondBoxes = {{0, 0, 9, 19, 90}};
    k0.firstBoxes = {{10, 10, 13, 13, 0}};
    k0.pointX = {65536 + 5, -1, 0};
    k0.pointY = {-1, 65536 + 5, 3};
    five.keyFrames.push_back(k0);
    // A key frame with one kind and no sprites.
    five.keyFrames.push_back(Frame(5, {2}, {}));
    KeyFrame k2 = Frame(2, {0, 0, 0, 0}, {Cell(0, 0, 32, 32), Cell(1, 0, 10, 7), Cell(2, 0, 4, 4), Cell(3, 0, 4, 4)});
    k2.sprites[0].mode = 2;
    k2.sprites[0].blendCode = 3;
    k2.sprites[0].color = 0x80FF0000;
    five.keyFrames.push_back(k2);
    f.takes.push_back(five);
    Take second = Motion(-2, {Frame(1, {0}, {Cell(0, 0, 32, 32)})});
    second.keyFrames[0].sprites[0].mode = 2;
    second.keyFrames[0].sprites[0].blendCode = 7;
    f.takes.push_back(second);
    // A second take with id -2, holding one key frame with neither kinds nor sprites.
    f.takes.push_back(Motion(-2, {Frame(1, {}, {})}));
    f.takes.push_back(Alias(8, 5));
    f.takes.push_back(Alias(9, 99));
    f.takes.push_back(Motion(20, {Frame(1, {0}, {Cell(0, 64, 32, 32)})}));
    f.takes.back().keyFrames[0].sprites[0].offsetX = 3;
    f.takes.back().keyFrames[0].sprites[0].offsetY = 5;
    // Take 30's four cells use types 3, 0, 2 and 5, and its first cell is 300 wide, wider than the
    // 256-pixel sheet.png.
    f.takes.push_back(Motion(30, {Frame(1, {0, 0, 0, 0}, {Cell(0, 0, 300, 16, 3), Cell(0, 0, 32, 32),
                                                           Cell(0, 0, 256, 256, 2), Cell(0, 0, 8, 8, 5)})}));
    f.takes.push_back(Motion(40, {Frame(1, {0}, {Cell(0, 0, 32, 32)})}));
    return f;
}

std::map<std::string, std::vector<std::uint8_t>> RichFiles()
{
    return {{"rich.anm", WriteAnimationFile(RichFile())},
            {"sheet.png", SheetPng(256, 32, 32, 32)},
            {"big.png", PngBytes(100, 50, [](int x, int y) {
                 // Red holds x and green holds y, so a sampled colour tells which pixel of big.png
                 // it came from.
                 return 0xFF000000u | static_cast<std::uint32_t>(x) << 16 | static_cast<std::uint32_t>(y) << 8;
             })}};
}

}  // namespace EngineTests
