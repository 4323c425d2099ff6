// Packed pictures that hold no pixels (a stated packed size of 0, or a 0 x 0 picture with a
// stream), named by a 2D animation file, cut from as a rectangle or carried inside it: no
// texture, the rest of the file loads, and standard error says why.

#include <gtest/gtest.h>

#include <tuple>

#include "core/files/LittleEndian.h"
#include "tests/engine/animation/AnimationFixture.h"
#include "tests/engine/animation/PictureReach.h"
#include "tools/animfile/AnimationFileWriter.h"
#include "tools/gxbm/PackedImageWriter.h"

namespace EngineTests {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kPackedSizeAt = 18;

struct EmptyPicture {
    const char* name;
    Bytes (*file)();
    const char* reason;
};

const EmptyPicture kPictures[] = {
    {"stated_size_0",
     [] {
         Bytes file = Fixture::WritePackedImage(32, 64, 48, 64, Bytes(64 * 48 * 4, 0x80));
         file.resize(kPackedSizeAt + 4);
         GX4::StoreU32(&file[kPackedSizeAt], 0);
         return file;
     },
     "damaged: its packed size is 0, so its 64 x 48 pixels are missing"},
    {"no_pixels_with_a_stream", [] { return Fixture::WritePackedImage(32, 0, 0, 0, {}); },
     "damaged: a picture of 0 x 0 pixels has nothing to show"},
    {"no_rows_with_a_stream", [] { return Fixture::WritePackedImage(32, 64, 0, 64, {}); },
     "damaged: a picture of 64 x 0 pixels has nothing to show"},
};

using EmptyPictureCase = std::tuple<EmptyPicture, Reach, Storage>;

class EmptyPackedPictureTest : public AnimationFixture, public ::testing::WithParamInterface<EmptyPictureCase> {};

TEST_P(EmptyPackedPictureTest, MakesNoTextureAndIsSaid)
{
    const auto& [picture, reach, storage] = GetParam();
    const Bytes packed = picture.file();
    // The picture's texture first, then a picture that loads, each shown by a motion of its own.
    Fixture::Animation::File file;
    // A name of each case's own: standard error prints a text repeated just after itself only once.
    const std::string name = "empty-" + ReachName(reach) + ".gxbm";
    const Fixture::Animation::Texture texture = TextureReaching(reach, name, packed, 16, 16);
    file.textures.push_back(texture);
    file.textures.push_back(Fixture::Animation::NamedTexture("strip.png"));
    file.takes.push_back(Fixture::Animation::CellTake(0, 0, {1}, 16, 16));
    file.takes.push_back(Fixture::Animation::CellTake(1, 1, {1}, 16, 16));
    const std::string folder = Place(storage, {{name, packed},
                                               {"strip.png", SheetPng(64, 16, 16, 16)},
                                               {"set.anm", Fixture::Animation::WriteAnimationFile(file)}});

    ::testing::internal::CaptureStderr();
    Run("set <- orrery.AnimationSet2D(); loaded <- set.Load(" + Quoted(folder + "set.anm") + ", null);");
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Engine().Evaluate("loaded").Cast<bool>());
    const std::string said =
        reach == Reach::kCarried
            ? "vireo: loading \"" + folder + "set.anm\" failed: its packed picture 0 makes no texture: "
            : "vireo: loading \"" + folder + name + "\" failed: ";
    EXPECT_NE(errors.find(said + picture.reason), std::string::npos) << errors;
    // The rest of the file is there.
    Run("c <- orrery.AnimationController2D(); c.Init(set); empty <- c.SetMotion(0, 0); strip <- c.SetMotion(1, 0);");
    EXPECT_TRUE(Engine().Evaluate("empty").Cast<bool>());
    EXPECT_TRUE(Engine().Evaluate("strip").Cast<bool>());
}

INSTANTIATE_TEST_SUITE_P(Pictures, EmptyPackedPictureTest,
                         ::testing::Combine(::testing::ValuesIn(kPictures),
                                            ::testing::Values(Reach::kByName, Reach::kCut, Reach::kCarried),
                                            ::testing::Values(Storage::kDisk, Storage::kArchive)),
                         [](const ::testing::TestParamInfo<EmptyPictureCase>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    ReachName(std::get<1>(info.param)) + "_" + StorageName(std::get<2>(info.param));
                         });

}  // namespace
}  // namespace EngineTests
