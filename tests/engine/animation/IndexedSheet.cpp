/*
 * Builds the files and engine script text shared by the indexed-sheet tests. IndexedSheetFiles
 * supplies the sheet, its animation file, a packed palette and a render script. SceneScript sets
 * up the slot, the camera and the controller from that folder, ShowScript then points the
 * controller at a loaded set, and CountNear measures a screenshot. SceneScript must run before
 * ShowScript, because ShowScript uses the controller "shown" that SceneScript creates.
 */
#include "tests/engine/animation/IndexedSheet.h"

#include "tests/engine/EngineFixture.h"
#include "tests/engine/animation/AnimationFixture.h"
#include "tools/animfile/AnimationFileWriter.h"
#include "tools/gxbm/PackedImageWriter.h"

namespace EngineTests {

namespace {

constexpr int kWidth = EngineHarness::kWidth;
constexpr int kHeight = EngineHarness::kHeight;

std::vector<std::uint8_t> SheetAnimation()
{
    Fixture::Animation::File file;
    file.textures.push_back(Fixture::Animation::NamedTexture("sheet.png"));
    // The second texture names the same sheet again, but with kind 4 and the screen's size. The
    // two motions therefore draw one picture by two routes: kNamedMotion through texture 0 and
    // kCutMotion through texture 1.
    Fixture::Animation::Texture cut = Fixture::Animation::NamedTexture("sheet.png");
    cut.kind = 4;
    cut.width = kWidth;
    cut.height = kHeight;
    file.textures.push_back(cut);
    file.takes.push_back(Fixture::Animation::CellTake(kNamedMotion, 0, {1}, kWidth, kHeight));
    file.takes.push_back(Fixture::Animation::CellTake(kCutMotion, 1, {1}, kWidth, kHeight));
    return Fixture::Animation::WriteAnimationFile(file);
}

}  // namespace

std::vector<std::uint8_t> RedPalette()
{
    std::vector<std::uint16_t> entries16(256, 0);
    std::vector<std::uint32_t> entries32(256, 0);
    entries16[1] = 0xFC00;  // opaque red in A1R5G5B5
    entries32[1] = kPaletteRed;
    return Fixture::WritePackedPalette(16, entries16, entries32);
}

std::map<std::string, std::vector<std::uint8_t>> IndexedSheetFiles()
{
    const std::string render = "function Render() { SetAlphaBlend(true); SetZTest(false); SetCulling(1);"
                               " main.Execute(); }";
    // The mask drops the alpha byte of kSheetBlue 0xFF0000FF, leaving 0x0000FF as entry 1 of the
    // sheet's own palette.
    return {{"sheet.png", IndexedPng(kWidth, kHeight, 1, {0x000000, kSheetBlue & 0xFFFFFFu})},
            {"sheet.anm", SheetAnimation()},
            {"red.gxpa", RedPalette()},
            {"render.nut", std::vector<std::uint8_t>(render.begin(), render.end())}};
}

std::string SceneScript(const std::string& folder)
{
    return "main <- orrery.renderer.CreateCommandSlot(\"main\");"
           "orrery.renderer.CompileFile(" + Quoted(folder + "render.nut") + ");"
           "orrery.renderer.SetRenderFunction(\"Render\");"
           "cam <- orrery.Camera2D(); cam.width = " + std::to_string(kWidth) + "; cam.height = " +
           std::to_string(kHeight) + "; cam.ConnectRenderSlot(main, 0);"
           "shown <- orrery.AnimationController2D(); shown.ConnectRenderSlot(main, 1);";
}

std::string ShowScript(const std::string& set, int motion)
{
    return "shown.Init(" + set + "); shown.SetMotion(" + std::to_string(motion) + ", 0);";
}

int CountNear(const Host::RgbaImage& image, std::uint32_t colour, int tolerance)
{
    // The comparison is inclusive, so a distance equal to tolerance counts; an empty image gives
    // 0.
    int near = 0;
    for (UINT y = 0; y < image.height; ++y)
        for (UINT x = 0; x < image.width; ++x)
            if (ColorDistance(image.At(x, y), colour) <= tolerance)
                ++near;
    return near;
}

}  // namespace EngineTests
