/*
 * Loads animation data files from loose files and from a test archive, and checks what an
 * AnimationSet2D builds from them: take chains and aliases, key frame timing, boxes, sprite and
 * effect layers, and mask binders with the effect parameters a binder sets. Each parameterised
 * test first places its files through the fixture's Place, then creates a set with NewSet and
 * calls LoadFile on the path Place returned, so Place must come first. The writer test compares
 * WriteAnimationFile with bytes laid out by hand. The gxan tests run the built tool on text
 * recipes and then load what it wrote.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/system/System.h"
#include "engine/animation/AnimationSet2D.h"
#include "engine/animation/MaskBinder.h"
#include "host/d3d9/IDirect3DTexture9.h"
#include "platform/graphics/effect/D3D9Effect.h"
#include "platform/graphics/effect/D3DXEffect.h"
#include "tests/effect/support/RecordingFX.h"
#include "tests/engine/animation/AnimationFixture.h"
#include "tests/engine/animation/AnimationRecipes.h"
#include "tools/animfile/AnimationFileWriter.h"
#include "tools/animfile/SpriteSheet.h"
#include "core/script/bind/Sqrat.h"
#include "tools/bytewriter/ScratchFolder.h"
#include "tools/gxbm/PackedImageWriter.h"

namespace EngineTests {
namespace {

using namespace Fixture::Animation;
using Orrery::Actor2DKeyFrameData;
using Orrery::Testing::RecordingFX;
using Orrery::Actor2DTakeData;
using Orrery::IAnimationLayer;
using Orrery::KeyFrameBox;
using Orrery::MaskSpriteLayerData;
using Orrery::SpriteLayerData;

// Checks the type with EXPECT rather than ASSERT, so a wrong type is reported while the cast still
// happens and the caller carries on.
SpriteLayerData* SpriteAt(const Actor2DKeyFrameData& keyFrame, std::size_t i)
{
    IAnimationLayer* layer = keyFrame.layers.at(i);
    EXPECT_TRUE(layer->GetType() == IAnimationLayer::kSprite || layer->GetType() == IAnimationLayer::kMaskSprite);
    return static_cast<SpriteLayerData*>(layer);
}

// Follows the handle to its device texture with no null checks on the handle or its resource; only
// the final Get may come back null, as the unreadable-picture case expects.
IDirect3DTexture9* TextureOf(SpriteLayerData* layer)
{
    return layer->sprite.GetTexture()->resource->Get();
}

// Texel (x, y) of level 0 as 0xAARRGGBB.
std::uint32_t Texel(IDirect3DTexture9* texture, int x, int y)
{
    // Locks level 0 read-only and addresses row y through Pitch, which can be wider than width
    // times 4; a lock that fails returns 0.
    D3DLOCKED_RECT locked{};
    if (texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK)
        return 0;
    std::uint32_t texel;
    // Reads four bytes at y times Pitch plus x times 4, which treats the texture as four bytes per
    // texel; memcpy avoids relying on the alignment of pBits.
    std::memcpy(&texel, static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
    texture->UnlockRect(0);
    return texel;
}

// Each test runs once with loose files and once with the archive, named Disk and Archive by the
// instantiation below.
class AnimationFileTest : public AnimationFixture, public ::testing::WithParamInterface<Storage> {};

TEST_P(AnimationFileTest, ReadsEveryRecordKind)
{
    // The recording FX is installed before loading so that the effect binary the file names is
    // recorded; exactly one path is expected, resolved against the same folder as the data file.
    auto fx = std::make_shared<RecordingFX>();
    Engine().System()->SetFX(fx);
    const std::string folder = Place(GetParam(), RichFiles());
    auto set = NewSet();
    ASSERT_TRUE(set->LoadFile(folder + "rich.anm", nullptr));
    ASSERT_EQ(fx->binaryPaths.size(), 1u);
    EXPECT_EQ(fx->binaryPaths[0], folder + "fxsln/spark.fxb");

    // Motion 5, -2, -2: one table entry, links both ways.
    Actor2DTakeData* first = set->FindTake(5);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->next, nullptr);
    ASSERT_NE(first->next->next, nullptr);
    // The third record ends the chain, and the head has no previous, so the links are open at both
    // ends.
    EXPECT_EQ(first->next->next->next, nullptr);
    EXPECT_EQ(first->previous, nullptr);
    EXPECT_EQ(first->next->previous, first);
    EXPECT_EQ(first->next->next->previous, first->next);
    EXPECT_EQ(set->FindTake(-2), nullptr);
    // Aliases before and after the motion; an unknown target is skipped.
    EXPECT_EQ(set->FindTake(7), first);
    EXPECT_EQ(set->FindTake(8), first);
    // Alias 9 names a target the file lacks, so the lookup finds nothing.
    EXPECT_EQ(set->FindTake(9), nullptr);

    EXPECT_FALSE(first->loop);
    EXPECT_EQ(first->takeValues[0], 7);
    EXPECT_EQ(first->takeValues[1], -8);
    ASSERT_EQ(first->keyFrames.size(), 3u);
    // End times accumulate: 300, 800 and 1000 mean key frames lasting 300, 500 and 200, and
    // frameTotal equals the last end time.
    EXPECT_EQ(first->keyFrames[0].endTime, 300);
    EXPECT_EQ(first->keyFrames[1].endTime, 800);
    EXPECT_EQ(first->keyFrames[2].endTime, 1000);
    EXPECT_EQ(first->frameTotal, 1000);

    // Kinds (2, 0, 2): effect layers 0 and 1 around one sprite; the next key frame starts at 0.
    const Actor2DKeyFrameData& k0 = first->keyFrames[0];
    // layerCount agrees with the number of layers read for this key frame.
    ASSERT_EQ(k0.layers.size(), 3u);
    EXPECT_EQ(k0.layerCount, 3);
    ASSERT_EQ(k0.layers[0]->GetType(), IAnimationLayer::kEffect);
    ASSERT_EQ(k0.layers[2]->GetType(), IAnimationLayer::kEffect);
    // Effect layers carry their own index, 0 and 1, which differs from their layer positions 0 and
    // 2; the second one's transform holds a translation of 40 on x.
    EXPECT_EQ(static_cast<Orrery::FXLayerData*>(k0.layers[0])->index, 0);
    EXPECT_EQ(static_cast<Orrery::FXLayerData*>(k0.layers[2])->index, 1);
    EXPECT_EQ(static_cast<Orrery::FXLayerData*>(k0.layers[2])->transform.m[3][0], 40.0f);
    // Key frame 1's first layer is the same object as key frame 0's effect layer 0, so an effect
    // layer is shared across key frames instead of being built again.
    EXPECT_EQ(first->keyFrames[1].layers.at(0), k0.layers[0]);

    // Index 23 is the last value checked, and negative numbers keep their sign in values, flags
    // and points alike.
    EXPECT_EQ(k0.values[0], 11);
    EXPECT_EQ(k0.values[23], -5);
    EXPECT_EQ(k0.flags[0], 1);
    EXPECT_EQ(k0.flags[1], -2);
    EXPECT_EQ(k0.pointX[0], 5);
    EXPECT_EQ(k0.pointX[1], -1);
    EXPECT_EQ(k0.pointY[0], -1);
    EXPECT_EQ(k0.pointY[1], 5);
    EXPECT_EQ(k0.pointY[2], 3);

    // Boxes: (0, 0, 9, 19) has origin (5, 10) and half extents (5, 10); 90 degrees turn +x to +y.
    ASSERT_EQ(k0.bodyBox.size(), 1u);
    EXPECT_FLOAT_EQ(k0.bodyBox[0].origin[0], 5.0f);
    EXPECT_FLOAT_EQ(k0.bodyBox[0].origin[1], 10.0f);
    EXPECT_FLOAT_EQ(k0.bodyBox[0].halfExtents[0], 5.0f);
    EXPECT_FLOAT_EQ(k0.bodyBox[0].halfExtents[1], 10.0f);
    ASSERT_EQ(k0.secondBoxes.size(), 1u);
    const KeyFrameBox& turned = k0.secondBoxes[0];
    EXPECT_NEAR(turned.origin[0], -10.0f, 1e-5);
    EXPECT_NEAR(turned.origin[1], 5.0f, 1e-5);
    EXPECT_NEAR(turned.basis[0][0], 0.0f, 1e-6);
    EXPECT_NEAR(turned.basis[0][1], -1.0f, 1e-6);
    EXPECT_NEAR(turned.basis[1][0], 1.0f, 1e-6);
    // Only origin and basis change with the turn; half extents stay as written.
    EXPECT_FLOAT_EQ(turned.halfExtents[0], 5.0f);
    ASSERT_EQ(k0.firstBoxes.size(), 1u);
    EXPECT_FLOAT_EQ(k0.firstBoxes[0].origin[0], 12.0f);
    EXPECT_FLOAT_EQ(k0.firstBoxes[0].halfExtents[1], 2.0f);

    // Mode 0: blend 1 on the built-in effect's pass 0, scaled by 2, placed at minus the offset.
    const auto& effect = *Engine().System()->GetEffect(0);
    // Layer 1 is the one sprite between the two effect layers.
    SpriteLayerData* plain = SpriteAt(k0, 1);
    EXPECT_EQ(plain->blend, 1);
    EXPECT_EQ(plain->sprite.Effect(), effect);
    EXPECT_EQ(plain->sprite.Pass(), 0u);
    EXPECT_FLOAT_EQ(plain->sprite.Transform().m[0][0], 2.0f);
    EXPECT_FLOAT_EQ(plain->sprite.Transform().m[3][0], -4.0f);
    EXPECT_FLOAT_EQ(plain->sprite.Transform().m[3][1], -6.0f);
    // A sprite of an ordinary take has no source record; only mask-slot takes get one, as checked
    // further down.
    EXPECT_EQ(plain->source, nullptr);

    // Mode 2 blend code 3: blend 4, the sprite keeps the pass its creation gave it.
    const Actor2DKeyFrameData& k2 = first->keyFrames[2];
    SpriteLayerData* blended = SpriteAt(k2, 0);
    // Blend code 3 becomes blend 4, and the colour's alpha of 128 becomes 128 over 255.
    EXPECT_EQ(blended->blend, 4);
    EXPECT_EQ(blended->sprite.Pass(), 1u);
    EXPECT_NEAR(blended->sprite.GetColor()->a, 128.0f / 255.0f, 1e-6);
    // The blend is set per layer: the chained take's first sprite is back at blend 1.
    EXPECT_EQ(SpriteAt(first->next->keyFrames[0], 0)->blend, 1);

    // Kind 4 narrows to min(20 + 2, 100 - 90) x min(5 + 2, 50 - 10); packed and foreign magic.
    // (the picture's texel (x, y) holds red x and green y).
    IDirect3DTexture9* narrowed = TextureOf(SpriteAt(k2, 1));
    ASSERT_NE(narrowed, nullptr);
    // Texel (0, 0) reads red 0x5A and green 0x0A, that is 90 and 10, so the narrowed texture
    // starts at picture (90, 10); texel (9, 6) reads 99 and 16, which is that corner plus (9, 6).
    EXPECT_EQ(Texel(narrowed, 0, 0), 0xFF5A0A00u);
    EXPECT_EQ(Texel(narrowed, 9, 6), 0xFF631000u);
    // Layer 2's packed picture loads, while layer 3's foreign picture leaves the handle without a
    // device texture.
    EXPECT_NE(TextureOf(SpriteAt(k2, 2)), nullptr);
    EXPECT_EQ(TextureOf(SpriteAt(k2, 3)), nullptr);

    // Mask layers: 300 x 16 on the 512 work texture, 256 x 256 on the 256 one.
    const Actor2DKeyFrameData& masks = set->FindTake(30)->keyFrames[0];
    ASSERT_EQ(masks.layers[0]->GetType(), IAnimationLayer::kMaskSprite);
    auto* wide = static_cast<MaskSpriteLayerData*>(masks.layers[0]);
    auto* square = static_cast<MaskSpriteLayerData*>(masks.layers[2]);
    // A mask layer draws from a shared work texture rather than from a texture of its own.
    EXPECT_EQ(TextureOf(wide), Engine().System()->GetWorkTexture(1)->resource->Get());
    EXPECT_EQ(TextureOf(square), Engine().System()->GetWorkTexture(0)->resource->Get());
    EXPECT_FLOAT_EQ(wide->maskSprite.Transform().m[0][0], 1.0f / 256.0f);
    EXPECT_FLOAT_EQ(square->maskSprite.Transform().m[3][0], -1.00390625f);
    // The mask sprite is drawn with pass 1 of its effect.
    EXPECT_EQ(wide->maskSprite.Pass(), 1u);

    // Source flag: every layer of a mask slot's take, mask layers and what follows them.
    EXPECT_NE(SpriteAt(set->FindTake(20)->keyFrames[0], 0)->source, nullptr);
    EXPECT_NE(wide->source, nullptr);
    EXPECT_NE(SpriteAt(masks, 1)->source, nullptr);
    // Take 40 belongs to no mask slot, so its sprite has no source.
    EXPECT_EQ(SpriteAt(set->FindTake(40)->keyFrames[0], 0)->source, nullptr);
    const Orrery::SpriteSourceData* source = SpriteAt(set->FindTake(20)->keyFrames[0], 0)->source;
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(source->texture.resource->Get()->GetLevelDesc(0, &desc), D3D_OK);
    // The source keeps the cell's x together with the full size of level 0 of the source texture,
    // not the size of the cell.
    EXPECT_EQ(source->x, 64);
    EXPECT_EQ(source->width, static_cast<std::int32_t>(desc.Width));
    EXPECT_EQ(source->height, static_cast<std::int32_t>(desc.Height));

    // Binders: slot 0 bound, slot 1 empty, slot 2's take starts with a mask layer; a layer of
    // slot 3 (beyond the file's three) gets a binder outside the list.
    const auto& data = set->Data();
    // Slot 1 holds -1, so no take is bound to it; its binder still exists and converts to false.
    EXPECT_EQ(data.maskTable, (std::vector<std::int32_t>{20, -1, 30}));
    ASSERT_EQ(data.maskBinders.size(), 3u);
    EXPECT_TRUE(static_cast<bool>(*data.maskBinders[0]));
    EXPECT_FALSE(static_cast<bool>(*data.maskBinders[1]));
    EXPECT_FALSE(static_cast<bool>(*data.maskBinders[2]));
    // Binders are picked by slot, not by layer position: the wide layer uses slot 1's binder and
    // the square layer uses slot 0's.
    EXPECT_EQ(wide->maskBinder, data.maskBinders[1]);
    EXPECT_EQ(square->maskBinder, data.maskBinders[0]);
    auto* outside = static_cast<MaskSpriteLayerData*>(masks.layers[3]);
    // A slot beyond the table still gets a binder object, and that object converts to false.
    EXPECT_FALSE(static_cast<bool>(*outside->maskBinder));

    (*data.maskBinders[0])();
    // Calling slot 0's binder writes parameters into effect 0's D3DX effect, which are read back
    // here by semantic.
    ID3DXEffect* fxEffect = effect->effect;
    D3DXVECTOR4 v{};
    fxEffect->GetVector(fxEffect->GetParameterBySemantic(nullptr, "ColorAmbient0"), &v);
    EXPECT_EQ(v.x + v.y + v.z + v.w, 4.0f);
    // The effect keeps the pivot of (pivot x, pivot y, 256, 256) in its float2.
    fxEffect->GetVector(fxEffect->GetParameterBySemantic(nullptr, "Texcoord0"), &v);
    EXPECT_EQ(v.x, 3.0f);
    EXPECT_EQ(v.y, 5.0f);
    float size = 0;
    fxEffect->GetFloatArray(fxEffect->GetParameterBySemantic(nullptr, "Width"), &size, 1);
    // desc still holds level 0 of the source texture read above, so Width and Height must match
    // it.
    EXPECT_EQ(size, static_cast<float>(desc.Width));
    fxEffect->GetFloatArray(fxEffect->GetParameterBySemantic(nullptr, "Height"), &size, 1);
    EXPECT_EQ(size, static_cast<float>(desc.Height));
    IDirect3DBaseTexture9* bound = nullptr;
    // GetTexture adds a reference to the texture it returns, hence the Release below when one
    // comes back.
    fxEffect->GetTexture(fxEffect->GetParameterBySemantic(nullptr, "TextureDiffuse1"), &bound);
    EXPECT_EQ(bound, static_cast<IDirect3DBaseTexture9*>(source->texture.resource->Get()));
    if (bound)
        bound->Release();
}

TEST_P(AnimationFileTest, VersionsAndTextureNames)
{
    // The version is a signed byte, so -128 and -1 check that high bytes are not read as large
    // versions; below 10 is refused and 10 to 13 load.
    struct Case {
        std::int8_t version;
        bool loads;
    };
    for (const Case c : {Case{9, false}, Case{-128, false}, Case{-1, false}, Case{10, true}, Case{11, true},
                         Case{12, true}, Case{13, true}}) {
        SCOPED_TRACE(static_cast<int>(c.version));
        File f;
        f.version = c.version;
        f.textures.push_back(NamedTexture("sheet.png"));
        f.takes.push_back(Motion(1, {Frame(1, {0}, {Cell(0, 0, 32, 32)})}));
        const std::string folder =
            Place(GetParam(), {{"v.anm", WriteAnimationFile(f)}, {"sheet.png", SheetPng(64, 32, 32, 32)}});
        auto set = NewSet();
        // Every case writes the same one-motion file and picture, so the version byte alone
        // decides the result.
        EXPECT_EQ(set->LoadFile(folder + "v.anm", nullptr), c.loads);
        if (c.loads) {
            ASSERT_NE(set->FindTake(1), nullptr);
            EXPECT_NE(TextureOf(SpriteAt(set->FindTake(1)->keyFrames[0], 0)), nullptr);
        } else {
            // A refused file leaves no takes behind.
            EXPECT_TRUE(set->Data().takes.empty());
        }
        GX4::SetPackageFileSystem(nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Storages, AnimationFileTest, ::testing::Values(Storage::kDisk, Storage::kArchive),
                         [](const auto& info) { return StorageName(info.param); });

// The writer against bytes assembled by hand from the layout.
TEST(AnimationFileWriterTest, WritesTheLayoutByteForByte)
{
    File f;
    f.version = 10;
    f.maskSlots = {{1, 0x01020304}};
    f.textures.push_back(NamedTexture("a"));
    Take t = Motion(-7, {Frame(2, {0}, {Cell(0, 1, 3, 4, 2)})});
    t.keyFrames[0].sprites[0].mode = 2;
    t.keyFrames[0].sprites[0].blendCode = 3;
    t.keyFrames[0].sprites[0].color = 0x11223344;
    t.keyFrames[0].secondBoxes = {{1, 2, 3, 4, -90}};
    f.takes.push_back(t);

    // The header holds version 10, one mask slot, slot 1 with 0x01020304 stored little-endian as
    // 4, 3, 2, 1, then texture bytes ending in 'a', padded with 127 zeros.
    std::vector<std::uint8_t> expected = {10, 1, 1, 4, 3, 2, 1, 1, 0, 'a'};
    expected.resize(expected.size() + 127, 0);
    // Numbers are little-endian two's complement: id -7 is F9 FF FF FF and colour 0x11223344 is 44
    // 33 22 11.
    const std::vector<std::uint8_t> rest = {
        0, 0,                                              // effect binaries
        1, 0, 0, 0,                                        // take records
        0, 0xF9, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0,       // reserved, id -7, values, loop, effect layers
        1, 0, 0, 0,                                        // key frames
        2, 0, 1, 0, 0,                                     // duration, layer count, kind, reserved
        0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 4, 0, 0, 0, 0, 0,    // texture, x, y, w, h, ox, oy
        2, 3, 0, 0x44, 0x33, 0x22, 0x11,                   // mode 2, blend code, colour
        100, 0, 100, 0, 0, 0, 0, 0, 0, 0, 2,               // scales, rotations, layer type
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    // 48 zero bytes of values and 8 of flags, since this file sets none of them.
    expected.resize(expected.size() + 48 + 8, 0);  // values, flags
    // The one second box turns by -90, written as the 16-bit 0xFFA6, that is A6 FF.
    const std::vector<std::uint8_t> boxes = {
        0,                                                    // no body
        1, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0xA6, 0xFF,  // second list
        0,                                                    // first list
    };
    expected.insert(expected.end(), boxes.begin(), boxes.end());
    // 24 zero bytes of points end the key frame, and with one take the file ends there.
    expected.resize(expected.size() + 24, 0);  // points
    EXPECT_EQ(WriteAnimationFile(f), expected);
}

}  // namespace
}  // namespace EngineTests

namespace EngineTests {
namespace {

// Writes the recipe text as raw bytes into the scratch folder and returns the full path handed to
// gxan.
std::string WriteRecipe(const Fixture::ScratchFolder& folder, const std::string& name, const std::string& text)
{
    return folder.Write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST(GxanTest, ARecipeGivesAFileAndSheetsTheReaderTakes)
{
    Fixture::ScratchFolder folder(VIREO_BINARY_DIR "/test-output/gxan");
    const std::string recipe = WriteRecipe(folder, "hero.txt",
                                           "# a hero of two cells\nmask 0\nsheet hero.png 64 32 32 32\nmotion 0\n"
                                           "frame 4\nsprite 0 32 0 32 32 16 32\nbody 0 0 31 31\nbox2 4 4 27 27 90\n"
                                           "value 23 -2\npoint 2 10 -5\nnext noloop\nframe 2\nalias 9 0\n");
    const std::string command = VIREO_BINARY_DIR "/bin/gxan " + recipe + " " + folder.Path("hero.anm");
    // gxan takes the recipe path and then the output path; exit status 0 means the file was
    // written.
    ASSERT_EQ(std::system(command.c_str()), 0);
    // A missing recipe must make gxan fail; its error output is thrown away.
    EXPECT_NE(std::system((VIREO_BINARY_DIR "/bin/gxan " + folder.Path("missing.txt") + " x.anm 2>/dev/null").c_str()), 0);

    EngineHarness engine;
    {
        // The set lives in the inner block, so it is released at the block's end while the harness
        // is still alive.
        auto set = Sqrat::SharedPoolAllocator<Orrery::AnimationSet2D>::Make(engine.Vm());
        ASSERT_TRUE(set->LoadFile(folder.Path("hero.anm"), nullptr));
        const Orrery::Actor2DTakeData* take = set->FindTake(0);
        ASSERT_NE(take, nullptr);
        // The recipe's alias 9 0 makes 9 find motion 0.
        EXPECT_EQ(set->FindTake(9), take);
        ASSERT_NE(take->next, nullptr);
        // The recipe's next noloop gives a chained take that does not loop.
        EXPECT_FALSE(take->next->loop);
        const Orrery::Actor2DKeyFrameData& k = take->keyFrames.at(0);
        // The recipe's frame 4 comes back as end time 400.
        EXPECT_EQ(k.endTime, 400);
        EXPECT_EQ(k.values[23], -2);
        EXPECT_EQ(k.pointX[2], 10);
        EXPECT_EQ(k.pointY[2], -5);
        EXPECT_EQ(k.bodyBox.size(), 1u);
        EXPECT_EQ(k.secondBoxes.size(), 1u);
        auto* layer = static_cast<Orrery::SpriteLayerData*>(k.layers.at(0));
        ASSERT_NE(layer->sprite.GetTexture()->resource->Get(), nullptr);
        // Motion 0 is the mask slot's: its layers carry source records.
        ASSERT_NE(layer->source, nullptr);
        // The 32 matches the second number of the recipe's sprite line.
        EXPECT_EQ(layer->source->x, 32);
        EXPECT_TRUE(static_cast<bool>(*set->Data().maskBinders.at(0)));
    }
}

// A packed sheet: every part is painted as a sheet of its own (cells numbered from 0 within the
// part, or from its first cell), a later part over an earlier one, and nothing elsewhere; all
// parts are one texture.
TEST(GxanTest, APackedSheetIsOneTextureWhosePartsArePaintedAsSheetsOfTheirOwn)
{
    Fixture::ScratchFolder folder(VIREO_BINARY_DIR "/test-output/gxan-packed");
    const std::string recipe = WriteRecipe(folder, "packed.txt",
                                           "packed scene.png 96 80\npart 0 0 96 16 96 16\npart 0 16 64 32 16 16\n"
                                           "part 64 16 32 64 16 16\npart 80 64 16 16 8 8\npart 0 48 16 8 8 8 5\nmotion 0\nframe 1\n"
                                           "sprite 0 16 32 16 16 8 16\nsprite 0 64 16 16 16 8 16\n");
    ASSERT_EQ(std::system((VIREO_BINARY_DIR "/bin/gxan " + recipe + " " + folder.Path("packed.anm")).c_str()), 0);
    // A part with no packed line before it is refused.
    const std::string orphan = WriteRecipe(folder, "orphan.txt", "part 0 0 8 8 8 8\n");
    EXPECT_NE(std::system((VIREO_BINARY_DIR "/bin/gxan " + orphan + " " + folder.Path("orphan.anm") + " 2>/dev/null").c_str()), 0);
    // A negative first cell number for a part is refused.
    const std::string negative = WriteRecipe(folder, "negative.txt", "packed n.png 8 8\npart 0 0 8 8 8 8 -1\n");
    EXPECT_NE(std::system((VIREO_BINARY_DIR "/bin/gxan " + negative + " " + folder.Path("negative.anm") + " 2>/dev/null").c_str()), 0);

    EngineHarness engine;
    auto set = Sqrat::SharedPoolAllocator<Orrery::AnimationSet2D>::Make(engine.Vm());
    ASSERT_TRUE(set->LoadFile(folder.Path("packed.anm"), nullptr));
    const Orrery::Actor2DTakeData* take = set->FindTake(0);
    ASSERT_NE(take, nullptr);
    const Actor2DKeyFrameData& k = take->keyFrames.at(0);
    IDirect3DTexture9* texture = TextureOf(SpriteAt(k, 0));
    ASSERT_NE(texture, nullptr);
    // Two sprites from different parts share the one texture.
    EXPECT_EQ(TextureOf(SpriteAt(k, 1)), texture);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    // The texture takes the packed line's size of 96 x 80.
    EXPECT_EQ(desc.Width, 96u);
    EXPECT_EQ(desc.Height, 80u);
    // Cells are numbered across and then down within a part. The second part, 64 x 32 in 16 x 16
    // cells, has four columns, so (63, 47), which is 63 across and 31 down from its corner (0,
    // 16), falls in column 3, row 1, cell 7. The fifth part starts at cell 5, so its second cell
    // is 6.
    const struct {
        int x, y;
        std::uint32_t color;
    } cases[] = {
        {0, 0, SheetCellColor(0)},    {95, 15, SheetCellColor(0)},  // the first part: one cell
        {0, 16, SheetCellColor(0)},   {17, 16, SheetCellColor(1)},  // the second: four columns
        {63, 47, SheetCellColor(7)},  {16, 32, SheetCellColor(5)},
        {64, 16, SheetCellColor(0)},  {95, 63, SheetCellColor(5)},  // the third: two columns
        {79, 63, SheetCellColor(4)},  {80, 64, SheetCellColor(0)},  // the fourth over the third
        {95, 71, SheetCellColor(1)},  {95, 79, SheetCellColor(3)},
        {0, 48, SheetCellColor(5)},   {15, 55, SheetCellColor(6)},  // the fifth: cells from 5
        {16, 48, 0u},                 {63, 79, 0u},                 // no part: transparent
    };
    // Each failure streams its position, so a mismatch names its texel.
    for (const auto& c : cases)
        EXPECT_EQ(Texel(texture, c.x, c.y), c.color) << c.x << ", " << c.y;
}

}  // namespace
}  // namespace EngineTests
