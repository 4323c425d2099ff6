/*
 * Exercises AnimationSet2D from script, once from loose files and once from an archive. It covers
 * Create building takes from a cell strip or from a folder of pictures, the rejection of unusable
 * properties, Load and LoadBackground of the shared rich file with their palette handling and
 * callbacks, and the binding errors for misuse. Tests drive the set through Run and read results
 * back through Set, which fetches the native object from the root slot "set", and FirstVertex,
 * which locks a sprite's vertex buffer. Each parameterised test first calls Place and builds its
 * script paths from the folder prefix it returns.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "core/script/bind/Sqrat.h"
#include "engine/animation/AnimationSet2D.h"
#include "host/d3d9/IDirect3DVertexBuffer9.h"
#include "platform/graphics/ComResource.h"
#include "tests/engine/animation/AnimationFixture.h"
#include "tests/engine/animation/AnimationRecipes.h"

namespace EngineTests {
namespace {

using Orrery::Actor2DTakeData;
using Orrery::SpriteLayerData;

// The layout read from the start of a sprite's vertex buffer: position, then one texture
// coordinate, 20 bytes a vertex.
struct Vertex {
    float x, y, z, u, v;
};

// The first vertex of a key frame's sprite: its position and texture coordinate.
Vertex FirstVertex(const Actor2DTakeData& take, std::size_t keyFrame)
{
    // at() throws on an absent key frame or layer, so a bad index fails the test instead of
    // reading past the end; the cast assumes layer 0 is a sprite layer.
    auto* layer = static_cast<SpriteLayerData*>(take.keyFrames.at(keyFrame).layers.at(0));
    IDirect3DVertexBuffer9* buffer = layer->sprite.GetVertexBuffer()->get()->Get();
    Vertex vertex{};
    void* data = nullptr;
    // A null buffer or a failed lock returns the vertex as all zeros.
    if (buffer && buffer->Lock(0, 0, &data, 0) == D3D_OK && data) {
        std::memcpy(&vertex, data, sizeof vertex);
        buffer->Unlock();
    }
    return vertex;
}

class AnimationSetTest : public AnimationFixture, public ::testing::WithParamInterface<Storage> {
protected:
    // The set in the root slot "set".
    Orrery::AnimationSet2D& Set()
    {
        Sqrat::Object value = Engine().Evaluate("set");
        value.Push(Engine().Vm());
        // The value is pushed so Sqrat can read the instance at the top of the stack, then popped
        // to leave the VM stack as it was; a null result throws so the test stops.
        auto* set = Sqrat::GetInstance<Orrery::AnimationSet2D>(Engine().Vm(), -1);
        sq_poptop(Engine().Vm());
        if (!set)
            throw std::runtime_error("no set");
        return *set;
    }
    bool Flag(const std::string& name) { return Engine().Evaluate(name).Cast<bool>(); }

    // The prefix Place returned; script paths are this plus a file name.
    std::string folder_;
};

TEST_P(AnimationSetTest, CreateMakesATakeFromCells)
{
    folder_ = Place(GetParam(), {{"strip.png", SheetPng(256, 32, 32, 32)}});
    Run("set <- orrery.AnimationSet2D(); p <- orrery.Animation2DProperty();"
        "p.texture_name = " + Quoted(folder_ + "strip.png") + "; p.width = 32; p.height = 32; p.frame = 5; p.id = 4;"
        "ok <- set.Create(p);");
    ASSERT_TRUE(Flag("ok"));
    const Actor2DTakeData* take = Set().FindTake(4);
    ASSERT_NE(take, nullptr);
    // With width and height 32 over the 256-pixel strip and no index, Create cuts eight cells, one
    // key frame each; frame 5 makes each key frame last 500, so the end times run 500, 1000, ...
    // 4000.
    ASSERT_EQ(take->keyFrames.size(), 8u);
    EXPECT_TRUE(take->loop);
    for (std::size_t i = 0; i < 8; ++i) {
        // u is normalised, so multiplying it by the 256-pixel width gives the cell's left edge:
        // cell 3 starts at 96.
        EXPECT_NEAR(FirstVertex(*take, i).u * 256.0f, 32.0f * static_cast<float>(i), 1e-3) << i;
        EXPECT_EQ(take->keyFrames[i].endTime, 500 * static_cast<int>(i + 1));
        EXPECT_EQ(take->keyFrames[i].values[0], 0);
        EXPECT_TRUE(take->keyFrames[i].bodyBox.empty());
        EXPECT_EQ(static_cast<SpriteLayerData*>(take->keyFrames[i].layers[0])->source, nullptr);
    }

    // Cells 3 and 1, a source record each, the corner at the offset; the same id again.
    Run("p.index = [3, 1]; p.enable_src = true; p.offset_x = 10.0; p.offset_y = 20.0; p.is_loop = false;"
        "ok = set.Create(p);");
    ASSERT_TRUE(Flag("ok"));
    const Actor2DTakeData* again = Set().FindTake(4);
    // Creating again with an id already present makes a new take instead of changing the old one:
    // the pointer differs and the set now holds two takes.
    ASSERT_NE(again, take);
    EXPECT_EQ(Set().Data().takes.size(), 2u);
    ASSERT_EQ(again->keyFrames.size(), 2u);
    EXPECT_FALSE(again->loop);
    EXPECT_EQ(again->keyFrames[0].endTime, 500);
    EXPECT_EQ(again->keyFrames[1].endTime, 1000);
    // frameTotal is the last key frame's end time: two key frames of 500 give 1000.
    EXPECT_EQ(again->frameTotal, 1000);
    EXPECT_NEAR(FirstVertex(*again, 0).u * 256.0f, 96.0f, 1e-3);
    EXPECT_NEAR(FirstVertex(*again, 1).u * 256.0f, 32.0f, 1e-3);
    EXPECT_FLOAT_EQ(FirstVertex(*again, 0).x, 10.0f);
    EXPECT_FLOAT_EQ(FirstVertex(*again, 0).y, 20.0f);
    // Only with enable_src does a key frame get a source record; for cell 1 it holds x 32 and
    // width 32, takes pivotX from offset_x, and holds no loaded texture.
    const auto* source = static_cast<SpriteLayerData*>(again->keyFrames[1].layers[0])->source;
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->x, 32);
    EXPECT_EQ(source->width, 32);
    EXPECT_EQ(source->pivotX, 10.0f);
    EXPECT_EQ(source->texture.resource->Get(), nullptr);
}

TEST_P(AnimationSetTest, UnusablePropertiesAreFalseAndAddNothing)
{
    folder_ = Place(GetParam(), {{"strip.png", SheetPng(256, 32, 32, 32)}});
    // Try builds a fresh valid property, using the camelCase textureName spelling, lets f spoil
    // one field, and returns what Create gives.
    Run("set <- orrery.AnimationSet2D(); function Try(f) { local p = orrery.Animation2DProperty();"
        "p.textureName = " + Quoted(folder_ + "strip.png") + "; p.width = 32; p.height = 32; p.frame = 5;"
        "f(p); return set.Create(p); }");
    // Each change must make Create return false: an index list longer than a one-element frame
    // list, a frame that is text, null or holds text, an empty or scalar index, widths 512 and 0,
    // height -1, a text index, and a missing picture.
    for (const char* change : {"p.frame = [5]; p.index = [0, 1];", "p.frame = \"5\";", "p.frame = null;",
                               "p.index = [];", "p.index = 0;", "p.width = 512;", "p.width = 0;", "p.height = -1;",
                               "p.index = \"a\";", "p.textureName = \"missing.png\";", "p.frame = [1, \"x\"];"}) {
        SCOPED_TRACE(change);
        Run(std::string("ok <- Try(function(p) {") + change + "});");
        EXPECT_FALSE(Flag("ok"));
    }
    // Arguments that are no property also return false instead of raising an error.
    Run("ok <- set.Create(12); ok2 <- set.Create(null);");
    EXPECT_FALSE(Flag("ok"));
    EXPECT_FALSE(Flag("ok2"));
    // No rejected call may leave takes or layers behind in the set.
    EXPECT_TRUE(Set().Data().takes.empty());
    EXPECT_TRUE(Set().Data().layers.empty());
}

TEST_P(AnimationSetTest, CreateFromADirectoryTakesTheMatchingPictures)
{
    // Three PNGs of different sizes and one text file share a folder; the regex is meant to pick
    // only the PNGs.
    folder_ = Place(GetParam(), {{"dir/a.png", SheetPng(16, 8, 16, 8)},
                                 {"dir/b.png", SheetPng(32, 16, 32, 16)},
                                 {"dir/c.png", SheetPng(8, 8, 8, 8)},
                                 {"dir/notes.txt", {'x'}}});
    const std::string dir = Quoted(folder_ + "dir");
    Run("set <- orrery.AnimationSet2D(); p <- orrery.Animation2DProperty(); p.texture_name = " + dir +
        "; p.frame = [1, 2, 3]; p.regex = \".*\\\\.png\"; p.id = 1; ok <- set.Create(p);");
    ASSERT_TRUE(Flag("ok"));
    const Actor2DTakeData* take = Set().FindTake(1);
    ASSERT_NE(take, nullptr);
    ASSERT_EQ(take->keyFrames.size(), 3u);
    // Frame values 1, 2 and 3 add up to 6, and at 100 a unit the take lasts 600.
    EXPECT_EQ(take->frameTotal, 600);
    // Level-0 sizes when the property gives none: b.png is 32 wide, so its quad is too.
    auto* second = static_cast<SpriteLayerData*>(take->keyFrames[1].layers[0]);
    EXPECT_NE(second->sprite.GetTexture()->resource->Get(), nullptr);
    Vertex corner{};
    {
        IDirect3DVertexBuffer9* buffer = second->sprite.GetVertexBuffer()->get()->Get();
        void* data = nullptr;
        ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
        // Vertex 3 is read instead of vertex 0; with no width in the property, the test expects
        // that vertex at x 32 or beyond, b.png's own width.
        std::memcpy(&corner, static_cast<const char*>(data) + 3 * sizeof(Vertex), sizeof corner);
        buffer->Unlock();
    }
    EXPECT_GE(corner.x, 32.0f);

    // Index past the pictures leaves that key frame without a texture; n above the count fails.
    Run("p.index = [2, 7]; p.id = 2; ok = set.Create(p); p.index = 4; bad <- set.Create(p);");
    ASSERT_TRUE(Flag("ok"));
    EXPECT_FALSE(Flag("bad"));
    // Index 7 is past the three matched pictures, so the take is still made but its key frame 1
    // has no texture; the scalar index 4 is above the picture count and fails.
    auto* missing = static_cast<SpriteLayerData*>(Set().FindTake(2)->keyFrames[1].layers[0]);
    EXPECT_EQ(missing->sprite.GetTexture()->resource->Get(), nullptr);

    // Patterns that match nothing, do not compile, or are too long or too deep are false.
    for (const std::string& pattern : {std::string("zzz"), std::string("("), std::string("[a"),
                                      std::string(5000, 'a'), std::string(70, '(') + std::string(70, ')')}) {
        // The index is reset to null so only the pattern decides; the cases are no match, two
        // compile errors, a 5000-character pattern and 70 nested groups.
        Run("p.index = null; p.regex = " + Quoted(pattern) + "; bad = set.Create(p);");
        EXPECT_FALSE(Flag("bad")) << pattern.substr(0, 10);
    }
}

TEST_P(AnimationSetTest, LoadAndLoadBackground)
{
    folder_ = Place(GetParam(), RichFiles());
    Run("set <- orrery.AnimationSet2D(); missing <- set.Load(" + Quoted(folder_ + "none.anm") + ", null);"
        "ok <- set.Load(" + Quoted(folder_ + "rich.anm") + ", 5);");
    // Loading a file that does not exist returns false.
    EXPECT_FALSE(Flag("missing"));
    EXPECT_TRUE(Flag("ok"));
    EXPECT_NE(Set().FindTake(5), nullptr);

    Run("late <- orrery.AnimationSet2D(); result <- \"none\"; bad <- \"none\";"
        "late.LoadBackground(" + Quoted(folder_ + "rich.anm") + ", null, function(r) { ::result = r; });"
        "late.LoadBackground(" + Quoted(folder_ + "none.anm") + ", null, function(r) { ::bad = r; });"
        "late = null;");
    // The callbacks come at a later tick, never inside the call.
    EXPECT_EQ(Engine().Evaluate("result").Cast<std::string>(), "none");
    // Both results start as the string "none". The loop ticks until each callback has replaced its
    // string, for at most 500 ticks of 10 ms each. late was set to null first, so the callbacks
    // must still arrive after the script drops the set.
    for (int i = 0; i < 500 && (Engine().Evaluate("result").GetType() == OT_STRING ||
                                Engine().Evaluate("bad").GetType() == OT_STRING);
         ++i) {
        Engine().Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(Flag("result"));
    // The missing file's callback is given false, a bool, not left as the untouched string.
    EXPECT_EQ(Engine().Evaluate("bad").GetType(), OT_BOOL);
    EXPECT_FALSE(Flag("bad"));
}

TEST_P(AnimationSetTest, BackgroundLoadsRaceGameThreadTextureLoads)
{
    folder_ = Place(GetParam(), RichFiles());
    Run("done <- 0; sets <- []; for (local i = 0; i < 8; ++i) { local s = orrery.AnimationSet2D(); sets.append(s);"
        "s.LoadBackground(" + Quoted(folder_ + "rich.anm") + ", null, function(r) { if (r) ::done++; }); }"
        "p <- orrery.Animation2DProperty(); p.textureName = " + Quoted(folder_ + "sheet.png") +
        "; p.width = 32; p.height = 32; p.frame = 1; front <- orrery.AnimationSet2D();");
    // Eight background loads run while the game thread creates and loads on another set every
    // tick. The loop gives up after 1000 ticks, so a lost or false callback leaves done below 8.
    for (int i = 0; i < 1000 && Engine().Evaluate("done").Cast<int>() < 8; ++i) {
        Run("front.Create(p); front.Load(" + Quoted(folder_ + "rich.anm") + ", null);");
        Engine().Tick();
    }
    EXPECT_EQ(Engine().Evaluate("done").Cast<int>(), 8);
}

// No palette is null or "" (or, for Load, any value that is no text): the set loads in its
// pictures' own colours and nothing is said. LoadBackground refuses any other palette value.
TEST_P(AnimationSetTest, NoPaletteLoadsSilently)
{
    folder_ = Place(GetParam(), RichFiles());
    const std::string file = Quoted(folder_ + "rich.anm");
    // Both null and the empty string must load for Load and LoadBackground alike, with nothing on
    // stderr.
    for (const char* palette : {"null", "\"\""}) {
        SCOPED_TRACE(palette);
        ::testing::internal::CaptureStderr();
        Run(std::string("set <- orrery.AnimationSet2D(); loaded <- set.Load(") + file + ", " + palette + ");" +
            "late <- orrery.AnimationSet2D(); result <- \"none\";" +
            "late.LoadBackground(" + file + ", " + palette + ", function(r) { ::result = r; });");
        for (int i = 0; i < 500 && Engine().Evaluate("result").GetType() == OT_STRING; ++i) {
            Engine().Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(Flag("loaded"));
        EXPECT_TRUE(Flag("result"));
        EXPECT_EQ(errors, "");
    }
    // Other palette values make LoadBackground raise a script error naming the allowed types,
    // still with nothing written to stderr.
    for (const char* palette : {"5", "true", "{}", "[\"x.gxpa\"]"}) {
        SCOPED_TRACE(palette);
        ::testing::internal::CaptureStderr();
        const std::string error = Engine().Run("orrery.AnimationSet2D().LoadBackground(" + file + ", " + palette +
                                               ", function(r) {});");
        // The tick lets any queued work run before stderr is checked.
        Engine().Tick();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_NE(error.find("LoadBackground: the palette must be a file name (a string) or null, not "),
                  std::string::npos)
            << error;
    }
}

// Each storage test runs once from loose files and once from an archive, with a name from
// StorageName.
INSTANTIATE_TEST_SUITE_P(Storages, AnimationSetTest, ::testing::Values(Storage::kDisk, Storage::kArchive),
                         [](const auto& info) { return StorageName(info.param); });

class AnimationSetScriptTest : public AnimationFixture {};

TEST_F(AnimationSetScriptTest, ScriptMisuseRaisesTheBindingErrors)
{
    struct Case {
        const char* source;
        const char* error;
    };
    for (const Case c : {Case{"orrery.AnimationSet2D.Load(\"a\", null);", "this function isn't static"},
                         Case{"orrery.AnimationSet2D().Load(\"a\");", "wrong number of parameters"},
                         Case{"orrery.AnimationSet2D().Create();", "wrong number of parameters"},
                         Case{"orrery.AnimationSet2D().LoadBackground(\"a\", null);", "wrong number of parameters"}}) {
        SCOPED_TRACE(c.source);
        // Each misuse runs a second time only to print the full message when the check fails.
        EXPECT_NE(Engine().Run(c.source).find(c.error), std::string::npos) << Engine().Run(c.source);
    }
    // Both spellings reach one field.
    Run("p <- orrery.Animation2DProperty(); p.texture_name = \"x\"; p.palette_name = \"y\"; p.is_loop = false;"
        "same <- p.textureName == \"x\" && p.paletteName == \"y\" && !p.isLoop && p.index == null;");
    // Snake_case and camelCase names set and read the same fields, and index stays null until it
    // is set.
    EXPECT_TRUE(Engine().Evaluate("same").Cast<bool>());
}

}  // namespace
}  // namespace EngineTests
