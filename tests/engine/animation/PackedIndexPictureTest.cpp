// A packed bitmap of palette indices (format 8) holds no colours of its own. Named by a 2D
// animation file, cut from as a rectangle or carried inside it, from loose files and from an
// archive: loaded with a palette it draws in the palette's colours; loaded without one (or with a
// palette that does not load) it makes no texture, standard error says why, and the rest of the
// file loads.

#include <gtest/gtest.h>

#include <tuple>

#include "tests/engine/animation/AnimationFixture.h"
#include "tests/engine/animation/IndexedSheet.h"
#include "tests/engine/animation/PictureReach.h"
#include "tools/animfile/AnimationFileWriter.h"
#include "tools/gxbm/PackedImageWriter.h"

namespace EngineTests {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kWidth = EngineHarness::kWidth;
constexpr int kHeight = EngineHarness::kHeight;
constexpr const char* kReason =
    "a packed bitmap of format 8 holds palette indices and no colours: it is drawn only with a palette";

// Every pixel is index 1, which the red palette makes red.
Bytes Indices()
{
    return Fixture::WritePackedImage(8, kWidth, kHeight, kWidth, Bytes(static_cast<std::size_t>(kWidth) * kHeight, 1));
}

// The palette a set is loaded with: none, the red one, or one that does not load.
enum class Loaded { kWithout, kWithPalette, kWithARefusedPalette };

std::string LoadedName(Loaded loaded)
{
    switch (loaded) {
    case Loaded::kWithout:
        return "WithoutAPalette";
    case Loaded::kWithPalette:
        return "WithAPalette";
    case Loaded::kWithARefusedPalette:
        return "WithAPaletteThatDoesNotLoad";
    }
    return "";
}

using IndexPictureCase = std::tuple<Reach, Storage, Loaded>;

class PackedIndexPictureTest : public AnimationFixture, public ::testing::WithParamInterface<IndexPictureCase> {};

TEST_P(PackedIndexPictureTest, DrawsInThePalettesColoursOrIsRefusedAloud)
{
    const auto& [reach, storage, loaded] = GetParam();
    // A name of each case's own: standard error prints a text repeated just after itself only once.
    const std::string name = "indices-" + ReachName(reach) + "-" + LoadedName(loaded) + ".gxbm";
    const Fixture::Animation::Texture texture = TextureReaching(reach, name, Indices(), kWidth, kHeight);
    // The picture's motion, then one of a picture that loads.
    Fixture::Animation::File file;
    file.textures.push_back(texture);
    file.textures.push_back(Fixture::Animation::NamedTexture("strip.png"));
    file.takes.push_back(Fixture::Animation::CellTake(0, 0, {1}, kWidth, kHeight));
    file.takes.push_back(Fixture::Animation::CellTake(1, 1, {1}, 16, 16));
    std::map<std::string, Bytes> files = IndexedSheetFiles();
    files[name] = Indices();
    files["strip.png"] = SheetPng(64, 16, 16, 16);
    files["set.anm"] = Fixture::Animation::WriteAnimationFile(file);
    files["cut.gxpa"] = RedPalette();
    files["cut.gxpa"].resize(files["cut.gxpa"].size() - 3);
    const std::string folder = Place(storage, files);
    Run(SceneScript(folder));

    const std::string palette = loaded == Loaded::kWithout       ? "null"
                                : loaded == Loaded::kWithPalette ? Quoted(folder + "red.gxpa")
                                                                 : Quoted(folder + "cut.gxpa");
    ::testing::internal::CaptureStderr();
    Run("set <- orrery.AnimationSet2D(); loaded <- set.Load(" + Quoted(folder + "set.anm") + ", " + palette + ");");
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Engine().Evaluate("loaded").Cast<bool>());
    const std::string said = reach == Reach::kCarried
                                 ? "vireo: loading \"" + folder + "set.anm\" failed: its packed picture 0 makes no "
                                                                  "texture: " + kReason
                                 : "vireo: loading \"" + folder + name + "\" failed: " + kReason;
    const bool refused = loaded != Loaded::kWithPalette;
    EXPECT_EQ(errors.find(said) != std::string::npos, refused) << errors;

    Run(ShowScript("set", 0));
    Engine().Frame();
    const int red = CountNear(ReadBack(), kPaletteRed);
    EXPECT_EQ(red, refused ? 0 : kWidth * kHeight);
    // The rest of the file is there.
    Run("strip <- orrery.AnimationController2D(); strip.Init(set); stripShown <- strip.SetMotion(1, 0);");
    EXPECT_TRUE(Engine().Evaluate("stripShown").Cast<bool>());
}

INSTANTIATE_TEST_SUITE_P(Loads, PackedIndexPictureTest,
                         ::testing::Combine(::testing::Values(Reach::kByName, Reach::kCut, Reach::kCarried),
                                            ::testing::Values(Storage::kDisk, Storage::kArchive),
                                            ::testing::Values(Loaded::kWithout, Loaded::kWithPalette,
                                                              Loaded::kWithARefusedPalette)),
                         [](const ::testing::TestParamInfo<IndexPictureCase>& info) {
                             return ReachName(std::get<0>(info.param)) + "_" + StorageName(std::get<1>(info.param)) +
                                    "_" + LoadedName(std::get<2>(info.param));
                         });

}  // namespace
}  // namespace EngineTests
