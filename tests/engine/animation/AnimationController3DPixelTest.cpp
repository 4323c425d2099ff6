// A 3D controller playing a skinned quad, drawn through a render slot after a Camera3D on the
// headless device: the quad is where its take poses it.

#include <gtest/gtest.h>

#include <map>

#include "tests/engine/animation/AnimationFixture.h"
#include "tools/animfile/AnimationFileWriter.h"
#include "tools/bytewriter/ByteWriter.h"
#include "tools/gxbm/PackedImageWriter.h"
#include "tools/modelfiles/MaterialFileWriter.h"
#include "tools/modelfiles/MeshFileWriter.h"
#include "tools/modelfiles/TakeFileWriter.h"

namespace EngineTests {
namespace {

constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kSkin = 0xFF20C040;  // 0xAARRGGBB

// A 2 x 2 packed bitmap of one colour.
std::vector<std::uint8_t> SkinTexture()
{
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 4; ++i)
        for (int shift = 0; shift < 32; shift += 8)
            pixels.push_back(static_cast<std::uint8_t>(kSkin >> shift));  // B, G, R, A
    return Fixture::WritePackedImage(32, 2, 2, 2, pixels);
}

// A quad from -2 to 2 in x and y, every vertex bound wholly to "Bone".
std::vector<std::uint8_t> SkinnedQuad(const std::string& material)
{
    Fixture::MeshGeometrySpec geometry;
    geometry.vectors = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    geometry.indices = {0, 1, 2, 2, 1, 3};
    geometry.positions = {-2, 2, 0, 2, 2, 0, -2, -2, 0, 2, -2, 0};
    geometry.materials = {material};
    geometry.subsets = {{0, 0, 4, 2, {0}}};
    geometry.sets = {{{}, {0, 0, 1, 0, 0, 1, 1, 1}, {}}};
    Fixture::MeshSkinSpec skin;
    skin.weightCount = 4;
    for (int v = 0; v < 4; ++v) {
        const std::uint8_t blend[16] = {0, 0, 0x80, 0x3F};  // weight 1.0f on bone 0
        skin.blendData.insert(skin.blendData.end(), blend, blend + 16);
    }
    skin.bones = {{"Bone", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
    geometry.skin = skin;
    Fixture::MeshNodeSpec body = Fixture::PlainNode("Body");
    body.geometry = geometry;
    Fixture::MeshFileSpec recipe;
    recipe.root.name = "root";
    recipe.root.children = {body};
    return Fixture::WriteMeshFile(recipe);
}

// "Bone" moves 4 units along x over the first 16 take frames.
std::vector<std::uint8_t> MovingBone()
{
    Fixture::TakeFileSpec recipe;
    recipe.clipNames = {{"move", 0}};
    recipe.clipLengths = {40};
    recipe.root.name = "root";
    Fixture::TakeNodeSpec bone;
    bone.name = "Bone";
    bone.animated = true;
    bone.clips = {{Fixture::VectorCurve({0, 16}, {{0, 0, 0}, {4, 0, 0}}), Fixture::RotationCurve({0}, {{0, 0, 0, 1}}),
                   Fixture::VectorCurve({0}, {{1, 1, 1}})}};
    recipe.root.children = {bone};
    return Fixture::WriteTakeFile(recipe);
}

constexpr std::uint32_t kFirstCell = 0xFFC08040;
constexpr std::uint32_t kSecondCell = 0xFF4080C0;

std::uint32_t FirstCell(int, int)
{
    return kFirstCell;
}

std::uint32_t SecondCell(int, int)
{
    return kSecondCell;
}

// Motion 0: two key frames of one frame each, showing first.png, then second.png.
std::vector<std::uint8_t> TwoPictures()
{
    using namespace Fixture::Animation;
    File file;
    file.textures = {NamedTexture("first.png"), NamedTexture("second.png")};
    Take take = CellTake(0, 0, {1, 1}, 4, 4);
    take.keyFrames[1].sprites[0].texture = 1;
    take.keyFrames[1].sprites[0].x = 0;
    file.takes.push_back(take);
    return WriteAnimationFile(file);
}

class AnimationController3DPixelTest : public AnimationFixture {
protected:
    // A camera at z -10 looking at the origin in slot "main", and set s holding the skinned quad
    // (material "skin") with its moving take as motion 1.
    std::string Stage(std::map<std::string, std::vector<std::uint8_t>> files)
    {
        const std::string render = "function Render() { SetAlphaBlend(false); SetZTest(false); SetCulling(1);"
                                   " main.Execute(); }";
        files["render.nut"] = std::vector<std::uint8_t>(render.begin(), render.end());
        files["skin_texture.bmp"] = SkinTexture();
        files["move.tak"] = MovingBone();
        const std::string folder = Place(Storage::kDisk, files);
        Fixture::MaterialFileSpec material;
        material.names[1] = folder + "skin_texture";
        EXPECT_TRUE(Fixture::WriteFile(folder + "skin.mat", Fixture::WriteMaterialFile(material)));
        EXPECT_TRUE(Fixture::WriteFile(folder + "quad.msh", SkinnedQuad(folder + "skin")));
        Run("main <- orrery.renderer.CreateCommandSlot(\"main\");"
            "orrery.renderer.CompileFile(" + Quoted(folder + "render.nut") + ");"
            "orrery.renderer.SetRenderFunction(\"Render\");"
            "cam <- orrery.Camera3D(); cam.width = 64; cam.height = 48; cam.eye_x = 0; cam.eye_y = 0; cam.eye_z = -10;"
            "cam.at_x = 0; cam.at_y = 0; cam.at_z = 0; cam.ConnectRenderSlot(main, 0);"
            "s <- orrery.AnimationSet3D(); loaded <- s.Load(1, " + Quoted(folder + "quad.msh") + ", " +
            Quoted(folder + "move.tak") + ");");
        EXPECT_TRUE(Engine().Evaluate("loaded").Cast<bool>());
        return folder;
    }
};

TEST_F(AnimationController3DPixelTest, ASkinnedQuadIsDrawnWhereItsTakePosesIt)
{
    Stage({});
    Run("c <- orrery.AnimationController3D(); c.SetAnimationSet(s); played <- c.SetMotion(1, 0);"
        "c.speed = 0; c.Update(); c.ConnectRenderSlot(main, 1);");
    ASSERT_TRUE(Engine().Evaluate("played").Cast<bool>());
    // Frame 0: the quad (4 units at distance 10, 45-degree view) covers the middle.
    Engine().Frame();
    Host::RgbaImage image = ReadBack();
    EXPECT_LE(ColorDistance(image.At(32, 24), kSkin), 3);
    EXPECT_EQ(image.At(2, 24), kBlack);
    EXPECT_EQ(image.At(61, 24), kBlack);
    EXPECT_EQ(image.At(32, 2), kBlack);
    // One Update at speed 100: 16 take frames, the bone 4 units along x: the middle is empty and
    // the quad stands wholly to one side.
    Run("c.speed = 100; c.Update();");
    Engine().Frame();
    image = ReadBack();
    EXPECT_EQ(image.At(32, 24), kBlack);
    const bool left = ColorDistance(image.At(8, 24), kSkin) <= 3;
    const bool right = ColorDistance(image.At(56, 24), kSkin) <= 3;
    EXPECT_NE(left, right);
}

TEST_F(AnimationController3DPixelTest, ANamedMaterialShowsA2DControllersCurrentPicture)
{
    const std::string folder = Stage({{"first.png", PngBytes(4, 4, FirstCell)},
                                      {"second.png", PngBytes(4, 4, SecondCell)},
                                      {"two.anm", TwoPictures()}});
    Run("pictures <- orrery.AnimationSet2D(); pictures.Load(" + Quoted(folder + "two.anm") + ", null);"
        "flat <- orrery.AnimationController2D(); flat.Init(pictures); flat.SetMotion(0, 0);"
        "c <- orrery.AnimationController3D(); c.SetAnimationSet(s); c.SetMotion(1, 0); c.speed = 0; c.Update();"
        "c.ConnectRenderSlot(main, 1);");
    Engine().Frame();
    EXPECT_LE(ColorDistance(ReadBack().At(32, 24), kSkin), 3);
    Run("c.SetMaterialByName(" + Quoted(folder + "skin.mat") + ", flat);");
    Engine().Frame();
    EXPECT_LE(ColorDistance(ReadBack().At(32, 24), kFirstCell), 3);
    // The 2D controller moves to its next key frame: the quad follows.
    Run("flat.Update();");
    Engine().Frame();
    EXPECT_LE(ColorDistance(ReadBack().At(32, 24), kSecondCell), 3);
    // Dropping the script's 2D controller leaves the material alive in the 3D controller.
    Run("flat = null; collectgarbage();");
    Engine().Frame();
    EXPECT_LE(ColorDistance(ReadBack().At(32, 24), kSecondCell), 3);
}

}  // namespace
}  // namespace EngineTests

namespace EngineTests {
namespace {

TEST_F(AnimationController3DPixelTest, AMeshActorOfTheManagerDrawsItsStaticMesh)
{
    const std::string folder = Stage({});
    Run("mgr <- orrery.Actor2DManager(); ok <- mgr.LoadMesh(4, " + Quoted(folder + "quad.msh") + ");"
        "missing <- mgr.LoadMesh(5, " + Quoted(folder + "none.msh") + ");"
        "a <- mgr.CreateActor3D(0, 0, 1, function(slot) { ::played <- SetMotion(4, 0); ConnectRenderSlot(slot, 1); },"
        " main); a.Update();");
    EXPECT_TRUE(Engine().Evaluate("ok").Cast<bool>());
    EXPECT_FALSE(Engine().Evaluate("missing").Cast<bool>());
    EXPECT_TRUE(Engine().Evaluate("played").Cast<bool>());
    Engine().Frame();
    Host::RgbaImage image = ReadBack();
    EXPECT_LE(ColorDistance(image.At(32, 24), kSkin), 3);
    EXPECT_EQ(image.At(2, 24), kBlack);
    // Released and dropped, the actor draws no more.
    Run("a.Release(); a = null; mgr = null;");
    Engine().Frame();
    EXPECT_EQ(ReadBack().At(32, 24), kBlack);
}

}  // namespace
}  // namespace EngineTests
