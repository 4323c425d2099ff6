// An animation data file whose own name holds a code page 932 character with 0x5C as its second
// byte (表 95 5C, ソ 83 5C, 能 94 5C) finds the pictures beside it, loose and in an archive: the
// folder of the file ends at its last separator, not at that byte.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/animation/AnimationSet2D.h"
#include "host/d3d9/IDirect3DTexture9.h"
#include "host/text/TextCodec.h"
#include "tests/engine/animation/AnimationFixture.h"
#include "tests/engine/animation/AnimationRecipes.h"
#include "tools/animfile/AnimationFileWriter.h"

namespace EngineTests {
namespace {

using namespace Fixture::Animation;

struct NameCase {
    const char* label;
    std::string stem;  // code page 932
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

class AnimationDataNameTest : public AnimationFixture,
                              public ::testing::WithParamInterface<std::tuple<NameCase, Storage>> {};

TEST_P(AnimationDataNameTest, FindsThePictureBesideTheFile)
{
    const auto& [name, storage] = GetParam();
    File f;
    f.textures.push_back(NamedTexture(name.stem + ".png"));
    f.takes.push_back(Motion(1, {Frame(1, {0}, {Cell(0, 0, 32, 32)})}));
    // The disk holds the names in UTF-8, the archive in code page 932.
    const auto spelt = [storage = storage](const std::string& cp932) {
        return storage == Storage::kDisk ? Host::Cp932ToUtf8(cp932) : cp932;
    };
    const std::string folder = Place(storage, {{spelt(name.stem + ".anm"), WriteAnimationFile(f)},
                                               {spelt(name.stem + ".png"), SheetPng(64, 32, 32, 32)}});
    auto set = NewSet();
    ASSERT_TRUE(set->LoadFile(folder + name.stem + ".anm", nullptr));
    Orrery::Actor2DTakeData* take = set->FindTake(1);
    ASSERT_NE(take, nullptr);
    Orrery::IAnimationLayer* layer = take->keyFrames.at(0).layers.at(0);
    ASSERT_EQ(layer->GetType(), Orrery::IAnimationLayer::kSprite);
    const GX4::TextureHandle* texture = static_cast<Orrery::SpriteLayerData*>(layer)->sprite.GetTexture();
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(texture->resource);
    EXPECT_NE(texture->resource->Get(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Names, AnimationDataNameTest,
    ::testing::Combine(::testing::Values(NameCase{"Hyou", "\x95\x5C"}, NameCase{"So", "\x83\x5C"},
                                         NameCase{"Nou", "\x94\x5C"}, NameCase{"A", "\x82\xA0"}, NameCase{"Ab", "ab"}),
                       ::testing::Values(Storage::kDisk, Storage::kArchive)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).label) + "_" + StorageName(std::get<1>(info.param));
    });

}  // namespace
}  // namespace EngineTests
