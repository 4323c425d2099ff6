// One sheet of palette indices loaded by two 2D animation sets, one without a palette and one
// with it, both kept: each draws in its own colours whichever set loads first, from loose files
// and from an archive.

#include <gtest/gtest.h>

#include "tests/engine/animation/AnimationFixture.h"
#include "tests/engine/animation/IndexedSheet.h"

namespace EngineTests {
namespace {

struct SharedSheetCase {
    Storage storage;
    bool paletteFirst;
};

class SharedSheetPaletteTest : public AnimationFixture, public ::testing::WithParamInterface<SharedSheetCase> {
protected:
    // The frame showing motion of the set named set.
    Host::RgbaImage Shown(const std::string& set, int motion)
    {
        Run(ShowScript(set, motion));
        Engine().Frame();
        return ReadBack();
    }
};

TEST_P(SharedSheetPaletteTest, EachSetDrawsInTheColoursItWasLoadedWith)
{
    const std::string folder = Place(GetParam().storage, IndexedSheetFiles());
    Run(SceneScript(folder));
    const std::string sheet = Quoted(folder + "sheet.anm");
    const std::string plain = "plainLoaded <- plain.Load(" + sheet + ", null);";
    const std::string recoloured = "recolouredLoaded <- recoloured.Load(" + sheet + ", " +
                                   Quoted(folder + "red.gxpa") + ");";
    Run("plain <- orrery.AnimationSet2D(); recoloured <- orrery.AnimationSet2D();" +
        (GetParam().paletteFirst ? recoloured + plain : plain + recoloured));
    ASSERT_TRUE(Engine().Evaluate("plainLoaded").Cast<bool>());
    ASSERT_TRUE(Engine().Evaluate("recolouredLoaded").Cast<bool>());

    const int screen = EngineHarness::kWidth * EngineHarness::kHeight;
    for (const int motion : {kNamedMotion, kCutMotion}) {
        SCOPED_TRACE(motion == kNamedMotion ? "the sheet by name" : "the sheet cut as a rectangle");
        EXPECT_EQ(CountNear(Shown("recoloured", motion), kPaletteRed), screen);
        EXPECT_EQ(CountNear(Shown("plain", motion), kSheetBlue), screen);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, SharedSheetPaletteTest,
    ::testing::Values(SharedSheetCase{Storage::kDisk, false}, SharedSheetCase{Storage::kDisk, true},
                      SharedSheetCase{Storage::kArchive, false}, SharedSheetCase{Storage::kArchive, true}),
    [](const ::testing::TestParamInfo<SharedSheetCase>& info) {
        return StorageName(info.param.storage) + (info.param.paletteFirst ? "_PaletteLoadFirst" : "_PlainLoadFirst");
    });

}  // namespace
}  // namespace EngineTests
