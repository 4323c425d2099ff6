// Seeds of the 2D animation file reader: every record kind (masks, textures named and packed,
// effect layers, aliases, key frames with body and box lists) in the versions it reads.

#include "tests/fuzz/seeds/SeedFolder.h"
#include "tools/animfile/AnimationFileWriter.h"
#include "tools/gxbm/PackedImageWriter.h"

#include <string>

namespace Seeds {
namespace {

using namespace Fixture::Animation;

File Fighter(std::int8_t version)
{
    File file;
    file.version = version;
    file.maskSlots = {MaskSlot{1, 2}, MaskSlot{0, -1}};
    file.textures = {NamedTexture("sheet.png")};
    if (version >= 12) {
        Texture region = NamedTexture("atlas.png");
        region.kind = 4;
        region.left = 8;
        region.width = 16;
        region.height = 16;
        file.textures.push_back(region);
        Texture packed;
        packed.kind = 1;
        const auto image = Fixture::WritePackedImage(32, 2, 2, 2, Bytes(16, 0x7F));
        packed.rawBody.assign(image.begin() + 4, image.end());
        file.textures.push_back(packed);
    }
    file.effectBinaries = {"spark.fxb"};

    Take idle = CellTake(1, 0, {4, 4, 4}, 16, 16);
    idle.takeValues = {3, -1};
    KeyFrame& hit = idle.keyFrames[1];
    hit.hasBody = true;
    hit.body = {-4, -8, 4, 0, 0};
    hit.firstBoxes = {{-6, -6, 6, 6, 0}, {0, 0, 8, 8, 45}};
    hit.secondBoxes = {{-2, -10, 2, -2, 90}};
    hit.values[0] = 5;
    hit.flags = {1, 0x100};
    hit.pointX = {1, 2, 3};
    hit.pointY = {-1, -2, -3};
    hit.sprites[0].mode = 2;
    hit.sprites[0].blendCode = 1;
    hit.sprites[0].color = 0x80FF8040u;
    hit.sprites[0].rotationZ = 30;
    KeyFrame& masked = idle.keyFrames[2];
    masked.kinds.push_back(0);
    SpriteLayer mask = masked.sprites[0];
    mask.type = 2;
    masked.sprites.push_back(mask);
    masked.kinds.push_back(kEffectLayerKind);
    idle.effectLayers.push_back(EffectLayer{});

    Take next = CellTake(-2, 0, {2, 6}, 16, 16);
    next.loop = false;
    Take alias;
    alias.id = -1;
    alias.aliasId = 5;
    alias.targetId = 1;
    file.takes = {idle, next, alias, CellTake(2, 0, {1}, 8, 8)};
    return file;
}

void AnimationFiles(SeedFolder& folder)
{
    for (const std::int8_t version : {10, 11, 12, 13})
        folder.Write("v" + std::to_string(version), WriteAnimationFile(Fighter(version)));
    folder.Write("empty", WriteAnimationFile(File{}));
    // Picture names of code page 932 characters whose second byte is 0x5C (表, ソ, 能): a trail
    // byte is no separator, a backslash after one still is, and a name rooted by a backslash is refused.
    File named = Fighter(12);
    for (const char* name : {"\x95\x5C..", "\x83\x5C\\..\\x.png", "\\\x94\x5C.png", "\x82\xA0.png"})
        named.textures.push_back(NamedTexture(name));
    folder.Write("code-page-names", WriteAnimationFile(named));

    // A carried picture of palette indices, which the reader (given no palette) places but makes
    // no texture of.
    File indices = Fighter(13);
    Texture packed;
    packed.kind = 1;
    const auto image = Fixture::WritePackedImage(8, 2, 2, 2, Bytes(4, 1));
    packed.rawBody.assign(image.begin() + 4, image.end());
    indices.textures.push_back(packed);
    folder.Write("v13-indices", WriteAnimationFile(indices));
}

}  // namespace

const std::vector<SeedSet>& AnimationSeeds()
{
    static const std::vector<SeedSet> sets = {{"animation_file", AnimationFiles}};
    return sets;
}

}  // namespace Seeds
