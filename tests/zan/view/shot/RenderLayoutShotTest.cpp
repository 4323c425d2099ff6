// Engine content inside a layout document, run through vireo-shot: the boot script loads a
// document whose layer "OrreryRenderLayout" reserves a slot, begins its stage and names a render
// function of the render machine in the layer's layout. The frame shows what that function draws
// between the document's layers drawn before and after it. Frames are kept under
// build/test-output/render-layout/ for a person to look at.

#include "host/d3d9/Screenshot.h"
#include "tests/support/ShotRun.h"
#include "tools/zanfile/ZanFileWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace ZanFixture;

const fs::path kArchiveTool = fs::path(VIREO_BINARY_DIR) / "bin" / "gxpk";

constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;
constexpr int kSide = 200;

// The document, front to back: "over" (red at (300, 300)), "OrreryRenderLayout" (a reserved
// slot the load fills with the engine render layout), "slot" (a reserved slot of a name no class
// has) and "under" (green at (100, 100)). Each square is kSide wide.
Member Layer(int id, const std::string& name, float x, float y, const Member& layout, int resource)
{
    const Member key = MakeMember("KeyFrame", KeyFrameRecord(layout)
                                                  .Set(Float("layerX", x))
                                                  .Set(Float("layerY", y))
                                                  .Set(Int("resourceID", resource)));
    return MakeMember("Layer", LayerRecord({key})
                                   .Set(Int("resourceID", resource))
                                   .Set(Int("layerID", id))
                                   .Set(Str("stName", name))
                                   .Set(Float("dst_x", x))
                                   .Set(Float("dst_y", y)));
}

Record Image(int id, const std::string& path)
{
    return ImageResourceRecord().Set(Int("resourceID", id)).Set(Str("stName", "image" + std::to_string(id)))
        .Set(Str("stTextureName", path));
}

std::vector<std::uint8_t> Document()
{
    const Member sprite = MakeMember("SpriteLayout", SpriteLayoutRecord());
    const std::vector<Member> layers = {
        Layer(1, "over", 300, 300, sprite, 1),
        Layer(2, "OrreryRenderLayout", 0, 0, MakeMember("ReservedLayout", ReservedLayoutRecord("engine")), -1),
        Layer(3, "slot", 0, 0, MakeMember("ReservedLayout", ReservedLayoutRecord("title_slot")), -1),
        Layer(4, "under", 100, 100, sprite, 2),
    };
    const std::vector<Member> resources = {MakeMember("ImageResource", Image(1, "data/image/red.png")),
                                           MakeMember("ImageResource", Image(2, "data/image/green.png"))};
    Record document = DocumentRecord(layers, resources);
    document.Set(Str("stName", "inside"));
    return DocumentFile(document);
}

// The engine's part: a blue square at (200, 200) in the slot "inside", which only the named
// render function executes (the frame has no render function of its own). The script notes what
// it sees of the layouts in notes.txt.
std::string BootScript(const std::string& functionName)
{
    return R"(
orrery.renderer.CompileFile("data/script/render.nut");
inside <- orrery.renderer.CreateCommandSlot("inside");
scratch <- orrery.renderer.CreateCommandSlot("scratch");
camera <- orrery.Camera2D();
camera.width = 1280; camera.height = 720;
camera.left = 0.0; camera.top = 0.0; camera.right = 1280.0; camera.bottom = 720.0;
camera.ConnectRenderSlot(inside, 0);
property <- orrery.Animation2DProperty();
property.textureName = "data/image/blue.png";
property.width = 200; property.height = 200; property.frame = 1;
property.offset_x = 200.0; property.offset_y = 200.0;
blocks <- orrery.AnimationSet2D();
blocks.Create(property);
block <- orrery.AnimationController2D();
block.Init(blocks);
block.SetMotion(0, 0);
block.ConnectRenderSlot(inside, 1);
target <- orrery.RenderTarget();
target.Create(64, 64);
target.ConnectRenderSlot(scratch, 0);

notes <- "";
function Note(text) { ::notes += text + "\n"; }
doc <- libzan.LoadZan("data/layout/inside.zan");
Note("begin " + doc.pl.BeginStage(0));
local render = doc.OrreryRenderLayout.layout;
Note("render " + typeof render + " [" + render.st_func_name + "]");
Note("slot " + typeof doc.slot.layout);
doc.OrreryRenderLayout.layout.st_func_name = ")" + functionName + R"(";
Note("named [" + doc.OrreryRenderLayout.layout.st_func_name + "]");
local f = file("notes.txt", "w");
foreach (c in ::notes)
    f.writen(c, 'c');
f.close();
)";
}

// DrawIt draws the square; LeavesATarget draws it, then executes a slot that binds a render
// target of the engine and leaves it bound.
constexpr char kRenderScript[] = R"(
function DrawIt() {
    SetAlphaBlend(true); SetZTest(false); SetZWrite(false); SetCulling(1);
    inside.Execute();
}
function LeavesATarget() {
    DrawIt();
    scratch.Execute();
}
)";

void WriteSolidPng(const fs::path& path, std::uint32_t colour)
{
    Host::RgbaImage image;
    image.width = image.height = kSide;
    for (int i = 0; i < kSide * kSide; ++i)
        image.pixels.insert(image.pixels.end(), {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
                                                 static_cast<std::uint8_t>(colour), 0xFF});
    ASSERT_TRUE(Host::WritePng(path.string(), image));
}

void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

struct Case {
    const char* name;
    const char* function;
    // Whether the engine's square shows.
    bool drawn;
};

class RenderLayoutShotTest : public ::testing::TestWithParam<Case> {
protected:
    // Packs the game into folder/vireo.pak and runs it for a few ticks.
    ShotResult Run(const fs::path& folder, const std::string& functionName)
    {
        const fs::path game = folder / "game";
        fs::remove_all(folder);
        fs::create_directories(game / "data" / "script");
        fs::create_directories(game / "data" / "layout");
        fs::create_directories(game / "data" / "image");
        WriteFile(game / "data" / "script" / "boot.nut", BootScript(functionName));
        WriteFile(game / "data" / "script" / "render.nut", kRenderScript);
        const std::vector<std::uint8_t> document = Document();
        WriteFile(game / "data" / "layout" / "inside.zan", std::string(document.begin(), document.end()));
        WriteSolidPng(game / "data" / "image" / "red.png", kRed);
        WriteSolidPng(game / "data" / "image" / "green.png", kGreen);
        WriteSolidPng(game / "data" / "image" / "blue.png", kBlue);
        const std::string command = kArchiveTool.string() + " build --key " + VIREO_ARCHIVE_KEY_FILE + " --out " +
                                    (folder / "vireo.pak").string() + " " + game.string() + " > /dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return RunShot(folder, {"--ticks", "4"}, std::string(GetParam().name) + ".png");
    }

    static std::string Notes(const fs::path& folder)
    {
        std::ifstream in(folder / "notes.txt");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_P(RenderLayoutShotTest, TheNamedFunctionDrawsAtTheLayersPlace)
{
    const Case& c = GetParam();
    const fs::path folder = fs::path(VIREO_BINARY_DIR) / "test-output" / "render-layout" / c.name;
    const ShotResult shot = Run(folder, c.function);
    ASSERT_EQ(shot.exitCode, 0) << shot.errors;
    // The stage's copy of the render layout starts without a name; both layouts are instances.
    EXPECT_EQ(Notes(folder), "begin 0\nrender instance []\nslot instance\nnamed [" + std::string(c.function) + "]\n");
    // An unknown name raises nothing.
    EXPECT_EQ(shot.errors, "");
    ASSERT_TRUE(shot.hasFrame);
    const ShotFrame& frame = shot.frame;
    const std::uint32_t engine = c.drawn ? kBlue : kBlack;
    const int inset = 4;
    auto area = [&](int left, int top, std::uint32_t colour) {
        return frame.CountDiffering(left + inset, top + inset, left + 100 - inset, top + 100 - inset, colour);
    };
    EXPECT_EQ(area(100, 100, kGreen), 0) << "the layer drawn before, alone";
    EXPECT_EQ(area(200, 200, c.drawn ? kBlue : kGreen), 0) << "the engine's square over the layer drawn before";
    EXPECT_EQ(area(300, 200, engine), 0) << "the engine's square alone";
    EXPECT_EQ(area(200, 300, engine), 0) << "the engine's square alone";
    EXPECT_EQ(area(300, 300, kRed), 0) << "the layer drawn after, over the engine's square";
    EXPECT_EQ(area(400, 400, kRed), 0) << "the layer drawn after, alone";
    EXPECT_EQ(frame.CountDiffering(600, 0, 1280, 720, kBlack), 0);
}

INSTANTIATE_TEST_SUITE_P(Names, RenderLayoutShotTest,
                         ::testing::Values(Case{"draws", "DrawIt", true}, Case{"unknown", "NoSuchFunction", false},
                                           Case{"leaves_a_target", "LeavesATarget", true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
