// A player drawing a document of sprite layers on llvmpipe: layer order, blit orders, hidden
// parents and the template layer, shaders and lines, render targets, saved states.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tests/zan/support/BackendFixture.h"
#include "tests/zan/support/PlayerTestKit.h"
#include "zan/core/document/KeyFrame.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/document/ZanFileResource.h"
#include "zan/core/resource/ImageResource.h"
#include "zan/core/resource/RenderTarget.h"
#include "zan/view/IFSMeshLayout.h"
#include "zan/view/SpriteLayout.h"
#include "zan/view/ZanLayout.h"
#include "zan/view/ZanView.h"
#include "zan/view/chip/Map2DLayout.h"
#include "zan/view/text/StringLayout.h"
#include "zan/core/document/Layer.h"
#include "zan/core/document/LayerAccessor.h"
#include "zan/core/document/Player.h"
#include "zan/core/document/ZanController.h"

namespace Zan::Testing {
namespace {

// Drives a Player staged over a test document on the backend fixture and compares read-back pixels
// with expected colours. Each test builds resources and layers with Image, Add and AddLayer, calls
// Staged for a fresh player bound into the script machine as the root entry doc, and queues blits
// or runs scripts. It then runs Frame (Update, PrepareRender, and Render inside a scene) and
// checks chosen points with Wrong. Shader tests either blit one 20 x 20 image per case through
// ExpectEachDraws, or capture standard error to check the refusal text. Parameterised suites cross
// texkill with versions and component values, and take layer snapshots of several layout kinds.
constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kGreen = 0xFF00FF00u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;
constexpr std::uint32_t kYellow = 0xFFFFFF00u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kMagenta = 0xFFFF00FFu;

using Points = std::vector<std::pair<std::pair<int, int>, std::uint32_t>>;

// A shader source and the colours BitBltPS draws with it in the left and right halves of a blit.
struct ShaderCase {
    // Shown by SCOPED_TRACE, so a failing case names itself.
    const char* name;
    const char* source;
    // Expected at (103, 110), where the blit's u is about 0.175, and right at (117, 110), where u
    // is about 0.875, so a shader that splits at u = 0.5 gives the two halves different colours.
    std::uint32_t left;
    std::uint32_t right;
};

// True when each of the four 8-bit channels, alpha included, differs by at most 3. For example
// 0xFF7F7F7F is near 0xFF808080, but 0xFF7B8080 is not, because its red differs by 5.
bool Near(std::uint32_t actual, std::uint32_t expected)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(static_cast<int>((actual >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) > 3)
            return false;
    return true;
}

// A base document of sprite layers over solid 20 x 20 images, its controller and a machine.
class PlayerPixelTest : public BackendFixture {
protected:
    // Stops after a fatal failure of the base setup, so nothing below runs without a backend. The
    // final clear gives every test a black screen, which the kBlack points rely on.
    void SetUp() override
    {
        BackendFixture::SetUp();
        if (HasFatalFailure())
            return;
        SpriteLayout::ClassBinder();
        RegisterTestResources();
        backend_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    }
    // Drops the player before clearing the layers and resources of the document it was created
    // over; the backend goes last.
    void TearDown() override
    {
        player_.reset();
        document_.layers.clear();
        document_.resources.clear();
        BackendFixture::TearDown();
    }

    // A solid image resource of the document, with the next resource id.
    std::shared_ptr<Resource> Image(std::uint32_t colour, int size = 20)
    {
        auto* image = new ImageResource();
        // A size x size block of one colour, with the source size set to match.
        image->texture = MakeTexture(size, size, std::vector<std::uint32_t>(size * size, colour));
        image->src_width = static_cast<float>(size);
        image->src_height = static_cast<float>(size);
        return Add(Held(image));
    }
    std::shared_ptr<Resource> Add(std::shared_ptr<Resource> resource)
    {
        // Ids start at 1 and follow insertion order: the first resource gets 1 and the third gets
        // 3. Clearing the resources restarts the count.
        resource->resourceID = static_cast<int>(document_.resources.size()) + 1;
        document_.resources.push_back(resource);
        return resource;
    }

    // A layer with one sprite key over frames [0, 100) at (x, y) showing resource (none: no key).
    std::shared_ptr<Layer> AddLayer(const std::string& name, const std::shared_ptr<Resource>& resource, float x,
                                    float y, const std::string& parent = "")
    {
        std::shared_ptr<Layer> layer = HeldLayer();
        layer->stName = name;
        // Layer ids also count from 1 in insertion order, which lets a script name the third layer
        // added as id 3.
        layer->layerID = static_cast<int>(document_.layers.size()) + 1;
        layer->document = &document_;
        layer->dst_x = x;
        layer->dst_y = y;
        if (resource) {
            // The key covers frames 0 to 99 and places the sprite at the layer's own position, so
            // every frame a test renders shows it.
            auto* key = new KeyFrame();
            key->beginFrame = 0;
            key->activeLength = 100;
            key->resourceID = resource->resourceID;
            key->layerX = x;
            key->layerY = y;
            // Each key gets its own SpriteLayout, owned by this layer.
            auto layout = std::make_shared<SpriteLayout>();
            layout->SetOwner(layer);
            key->layout = layout;
            layer->keys.emplace_back(key);
            layer->SetResource(resource);
        }
        document_.layers.push_back(layer);
        // The parent is looked up by name among the layers added so far, so a parent must be added
        // before its children. With no match, SetParent is not called.
        if (!parent.empty())
            for (const auto& candidate : document_.layers)
                if (candidate->stName == parent)
                    LayerAccessor(layer.get()).SetParent(candidate);
        return layer;
    }

    // Each shader on a fresh stage: a 20 x 20 blue image blitted at (100, 100) over black, read
    // at (103, 110) in its left half and (117, 110) in its right half.
    void ExpectEachDraws(const std::vector<ShaderCase>& cases)
    {
        // One blue resource serves every case; only the screen and the player are renewed for each
        // case.
        const std::shared_ptr<Resource> blue = Image(kBlue);
        for (const ShaderCase& c : cases) {
            SCOPED_TRACE(c.name);
            // Clearing before each case keeps pixels left by the previous case from passing as
            // this case's result.
            backend_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
            Player& player = Staged();
            // A fresh player has no shaders, so the first one created gets index 0, which BitBltPS
            // then takes as its last argument.
            ASSERT_EQ(player.CreatePixelShader(c.source), 0);
            player.BitBltPS(100, 100, 20, 20, blue.get(), 0, 0, 0);
            Frame(player);
            EXPECT_EQ(Wrong(ReadBack(), {{{103, 110}, c.left}, {{117, 110}, c.right}}), 0);
        }
    }

    // Replaces any earlier player, so each call starts with no shaders, queued blits or target.
    // The table given to AttachToVM is bound as the root doc only after BeginStage. Scripts reach
    // the player as doc.pl, layers by name, and resources as doc.resource.<name>.
    Player& Staged()
    {
        player_ = controller_.CreatePlayer(nullptr);
        Sqrat::Object table = Sqrat::Table(machine_.Vm());
        EXPECT_EQ(player_->AttachToVM(machine_.Vm(), &table, false), 0);
        EXPECT_EQ(player_->BeginStage(0), 0);
        Sqrat::RootTable(machine_.Vm()).Bind("doc", table);
        return *player_;
    }

    // Runs one frame in the order the player needs: Update, PrepareRender, then Render between
    // BeginScene and EndScene. x and y go to Render only.
    void Frame(Player& player, float x = 0.0f, float y = 0.0f)
    {
        ASSERT_EQ(player.Update(), 0);
        ASSERT_EQ(player.PrepareRender(), 0);
        backend_->BeginScene();
        ASSERT_EQ(player.Render(x, y), 0);
        backend_->EndScene();
    }

    // Counts the points that are off by more than Near allows, but reports only the first seven so
    // that a badly wrong frame does not flood the log. With ten misses it adds seven failures and
    // returns 10; callers expect 0.
    int Wrong(const Host::RgbaImage& image, const Points& points)
    {
        int wrong = 0;
        for (const auto& [at, expected] : points) {
            const std::uint32_t actual = image.At(at.first, at.second);
            if (!Near(actual, expected) && ++wrong < 8)
                ADD_FAILURE() << "at " << at.first << ", " << at.second << ": " << std::hex << actual << " not "
                              << expected;
        }
        return wrong;
    }

    // The script machine that players attach to and that tests run scripts in.
    Machine machine_;
    // Every Image and AddLayer writes into this document. It is declared before the controller
    // that is given its address.
    ZanData document_;
    ZanController controller_{&document_};
    // Rebuilt by Staged and reset first in TearDown.
    std::unique_ptr<Player> player_;
};

// The first layer (red) covers (100,100)-(120,120) and the second (green) covers
// (110,110)-(130,130). The blue blit at order -1 covers (90,90)-(110,110) and the yellow one at
// order 0 covers (120,120)-(140,140). The overlaps show order -1 under every layer and order 0
// over the second.
TEST_F(PlayerPixelTest, LayerZeroIsOnTopAndBlitOrdersSplitAroundTheLayers)
{
    AddLayer("top", Image(kRed), 100, 100);
    AddLayer("under", Image(kGreen), 110, 110);
    const std::shared_ptr<Resource> blue = Image(kBlue);
    const std::shared_ptr<Resource> yellow = Image(kYellow);
    Player& player = Staged();
    // Each blit takes the order set last before it is queued.
    player.SetBltOrder(-1);
    player.BitBlt(90, 90, 20, 20, blue.get(), 0, 0, 0, 1.0f);
    player.SetBltOrder(0);
    player.BitBlt(120, 120, 20, 20, yellow.get(), 0, 0, 0, 1.0f);
    Frame(player);
    const Host::RgbaImage image = ReadBack();
    EXPECT_EQ(Wrong(image, {{{105, 105}, kRed},      // over the blit ordered -1
                            {{95, 95}, kBlue},       // the -1 blit alone
                            {{115, 115}, kRed},      // layer 0 over layer 1
                            {{125, 112}, kGreen},    // layer 1 alone
                            {{125, 125}, kYellow},   // the 0 blit over layer 1
                            {{135, 135}, kYellow},
                            {{150, 150}, kBlack}}),
              0);
}

// The template layer is the third one added, so it gets id 3. It shows at (310,110) although its
// parent is hidden, while the parent's (10,10) and the child's (210,110) stay black.
TEST_F(PlayerPixelTest, AnInvisibleParentHidesItsChildButTheTemplateLayerShows)
{
    std::shared_ptr<Layer> parent = AddLayer("parent", Image(kRed), 0, 0);
    AddLayer("child", Image(kGreen), 200, 100, "parent");
    AddLayer("template", Image(kBlue), 300, 100, "parent");
    // Set before staging, so the player sees the parent hidden from the first frame.
    parent->visible = false;
    Player& player = Staged();
    // An empty result means the script ran without error.
    ASSERT_EQ(machine_.Run("doc.pl.templateLayerID = 3;"), "");
    Frame(player);
    const Host::RgbaImage image = ReadBack();
    EXPECT_EQ(Wrong(image, {{{10, 10}, kBlack}, {{210, 110}, kBlack}, {{310, 110}, kBlue}}), 0);
}

TEST_F(PlayerPixelTest, LinesAreNeverShadedAndPlainBlitsAreNot)
{
    const std::shared_ptr<Resource> blue = Image(kBlue);
    const std::shared_ptr<Resource> green = Image(kGreen);
    Player& player = Staged();
    // The shader ignores its texture and writes c0 = (1, 0, 1, 1), which is magenta.
    ASSERT_EQ(player.CreatePixelShader("ps_2_0\ndef c0, 1, 0, 1, 1\nmov oC0, c0\n"), 0);
    // The shader is made current, yet only the BitBltPS turns magenta; the line and the plain
    // BitBlt keep their own colours.
    player.SetCurrentPixelShader(0);
    player.BitBltPS(100, 100, 20, 20, blue.get(), 0, 0, 0);
    player.DrawLine(100, 200, 300, 200, kWhite);
    player.BitBlt(300, 100, 20, 20, green.get(), 0, 0, 0, 1.0f);
    Frame(player);
    const Host::RgbaImage image = ReadBack();
    EXPECT_EQ(Wrong(image, {{{110, 110}, kMagenta}, {{310, 110}, kGreen}}), 0);
    // Over rows 198 to 202 at x = 200, the line must be exactly one white pixel thick, and no row
    // may be magenta.
    int white = 0;
    for (int y = 198; y <= 202; ++y) {
        EXPECT_FALSE(Near(image.At(200, y), kMagenta)) << y;
        white += Near(image.At(200, y), kWhite) ? 1 : 0;
    }
    EXPECT_EQ(white, 1);
}

// Shaders of each version and family through BitBltPS.
TEST_F(PlayerPixelTest, BitBltPSDrawsWhatEachShaderFamilyComputes)
{
    // Expected colours follow from the shader arithmetic. dp2add gives 0.25 * 1 + 0.5 * 1 + 0.125
    // = 0.875, about 223 or 0xDF per channel. The loop runs i0.x = 3 times from aL = 0, adding c1,
    // c2 and c3 for (0.5, 0.5, 0.5, 1), which is 0x80. dsx and dsy of a texcoord spanning about 20
    // pixels give about 0.05; times 10 that is 0.5 in red and green.
    const std::vector<ShaderCase> cases = {
        {"1.x texcoord", "ps_1_1\n def c0, 0.5, 1, 1, 0\n texcoord t0\n sub_x4 r0, t0, c0\n", kBlack, kRed},
        {"1.4 phases and texkill", "ps_1_4\n def c0, 0.5, 0, 0, 0\n texcrd r1.rgb, t0\n sub r1.rgb, r1, c0\n phase\n"
                                   " texld r0, t0\n texkill r1\n",
         kBlack, kBlue},
        {"2.0 texkill cuts half the sprite", "ps_2_0\n dcl t0.xy\n dcl_2d s0\n def c0, -0.5, 0, 0, 0\n"
                                             " add r0, t0, c0\n texkill r0\n texld r1, t0, s0\n mov oC0, r1\n",
         kBlack, kBlue},
        {"2.0 dp2add", "ps_2_0\n def c0, 0.25, 0.5, 0, 0\n def c1, 1, 1, 0, 0\n def c2, 0.125, 0, 0, 1\n"
                       " dp2add r0, c0, c1, c2.x\n mov r0.w, c2.w\n mov oC0, r0\n",
         0xFFDFDFDFu, 0xFFDFDFDFu},
        {"2_x predication", "ps_2_x\n dcl t0.xy\n def c0, 0.5, 0, 0, 0\n def c1, 1, 0, 0, 1\n def c2, 0, 1, 0, 1\n"
                            " mov r0, c2\n setp_gt p0.x, t0.x, c0.x\n (p0.x) mov r0, c1\n mov oC0, r0\n",
         kGreen, kRed},
        {"3.0 loop", "ps_3_0\n defi i0, 3, 0, 1, 0\n def c0, 0, 0, 0, 1\n def c1, 0.5, 0, 0, 0\n def c2, 0, 0.5, 0, 0\n"
                     " def c3, 0, 0, 0.5, 0\n mov r0, c0\n loop aL, i0\n add r0, r0, c1[aL]\n endloop\n mov oC0, r0\n",
         0xFF808080u, 0xFF808080u},
        {"3.0 derivatives", "ps_3_0\n dcl_texcoord0 v0.xy\n def c0, 10, 10, 0, 1\n dsx r0, v0\n dsy r1, v0\n"
                            " mul r0.x, r0.x, c0.x\n mul r0.y, r1.y, c0.y\n mov r0.zw, c0\n mov oC0, r0\n",
         0xFF808000u, 0xFF808000u},
    };
    // In the 1.x case sub_x4 computes (u - 0.5) * 4 and clamps it. At u of about 0.875, red is 1.5
    // and clamps to 1; at about 0.175 it is negative and clamps to 0, giving black.
    ExpectEachDraws(cases);
}

// Shaders whose source goes through the preprocessor first, drawn through BitBltPS.
TEST_F(PlayerPixelTest, BitBltPSDrawsPreprocessedShaders)
{
    // In the LEVEL case, 2 * 2 > 5 is false and the #elif holds, since (2 << 1) == 4 and UNSET is
    // undefined, so c1 (green) is drawn. In the last case the unknown #frob inside #if 0 is
    // skipped like any other line there, and #else draws c1 (yellow).
    const std::vector<ShaderCase> cases = {
        {"object-like and function-like macros",
         "#define RED c1\n#define PICK(a, b) a\nps_2_0\n def c1, 1, 0, 0, 1\n def c2, 0, 1, 0, 1\n"
         " mov oC0, PICK(RED, c2)\n",
         kRed, kRed},
        {"#if, #elif and #else with defined and arithmetic",
         "#define LEVEL 2\nps_2_0\n def c0, 1, 0, 0, 1\n def c1, 0, 1, 0, 1\n def c2, 0, 0, 1, 1\n"
         "#if LEVEL * 2 > 5\n mov oC0, c0\n#elif defined(LEVEL) && (LEVEL << 1) == 4 && !defined UNSET\n"
         " mov oC0, c1\n#else\n mov oC0, c2\n#endif\n",
         kGreen, kGreen},
        {"#ifdef, #undef and #ifndef around texkill",
         "#define CUT\nps_2_0\n dcl t0.xy\n dcl_2d s0\n def c0, -0.5, 0, 0, 0\n#ifdef CUT\n add r0, t0, c0\n"
         " texkill r0\n#endif\n#undef CUT\n#ifndef CUT\n texld r1, t0, s0\n mov oC0, r1\n#else\n#error not kept\n"
         "#endif\n",
         kBlack, kBlue},
        {"pasting, variadic macros, #pragma, #line, a spliced line and 1.x default swizzles",
         "#pragma message(\"ignored\")\n#define REG(n) r##n\n#define ALL(...) __VA_ARGS__\nps_1_1\n#line 100\n"
         " def c0, 1, 1, 0, 1\n tex t0\n mov REG(1), c0.rgba\n add REG(0), t0.xyzw, \\\n ALL(REG(1))\n",
         kWhite, kWhite},
        {"a macro is not expanded inside itself",
         "#define c0 c0\n#define MOVE(to, from) mov to, from\nps_3_0\n def c0, 1, 0, 1, 1\n MOVE(oC0, c0)\n",
         kMagenta, kMagenta},
        {"nested #if in a group left out",
         "ps_2_0\n def c0, 0, 0, 1, 1\n def c1, 1, 1, 0, 1\n#if 0\n#if 1\n mov oC0, c0\n#endif\n#frob\n#else\n"
         " mov oC0, c1\n#endif\n",
         kYellow, kYellow},
    };
    // The pasting case sets r1 = (1, 1, 0, 1) and adds the blue texel (0, 0, 1, 1), which
    // saturates to white. #define c0 c0 leaves c0 as the register, so the result is magenta.
    ExpectEachDraws(cases);
}

// Subroutines read what is written before any call of them, and a call writes what its
// subroutine writes.
TEST_F(PlayerPixelTest, BitBltPSDrawsShadersWhoseSubroutinesReadWhatTheirCallersWrote)
{
    // In the first case, r0 = (1, 0, 0, 1) plus c1 = (0, 1, 0, 0) gives r1 = (1, 1, 0, 1), yellow.
    // In the third, callnz with b0 false does not jump, so only the call after mov r0 runs l0, and
    // green passes through r2.
    const std::vector<ShaderCase> cases = {
        {"a subroutine reads what main wrote and main reads what it wrote",
         "ps_3_0\n def c0, 1, 0, 0, 1\n def c1, 0, 1, 0, 0\n mov r0, c0\n call l0\n mov oC0, r1\n ret\n label l0\n"
         " add r1, r0, c1\n ret\n",
         kYellow, kYellow},
        {"a subroutine reads what the subroutine it calls wrote",
         "ps_2_x\n def c0, 1, 0, 1, 1\n call l0\n mov oC0, r2\n ret\n label l0\n call l1\n mov r2, r3\n ret\n"
         " label l1\n mov r3, c0\n ret\n",
         kMagenta, kMagenta},
        {"a subroutine reads what one of its two calls had written",
         "ps_2_x\n defb b0, false\n def c0, 0, 1, 0, 1\n callnz l0, b0\n mov r0, c0\n call l0\n mov oC0, r2\n ret\n"
         " label l0\n mov r2, r0\n ret\n",
         kGreen, kGreen},
        {"a subroutine nothing calls reads what main writes",
         "ps_3_0\n def c0, 1, 1, 1, 1\n mov r0, c0\n mov oC0, r0\n ret\n label l0\n mov r1, r0\n ret\n", kWhite,
         kWhite},
    };
    ExpectEachDraws(cases);
}

// With subroutines as without, a read of a register no instruction before it writes is refused
// at its line.
TEST_F(PlayerPixelTest, AShaderWithSubroutinesReadingUnwrittenRegistersIsRefusedAtTheRead)
{
    const struct {
        const char* name;
        const char* source;
        const char* said;
    } cases[] = {
        {"main before a subroutine nothing calls", "ps_3_0\n mov oC0, r0\n ret\n label l0\n mov r1, c0\n ret\n",
         "line 2: r0 is read before it is written"},
        {"a called subroutine reads what nothing writes",
         "ps_3_0\n def c0, 1, 1, 1, 1\n call l0\n mov oC0, c0\n ret\n label l0\n mov r1, r2\n ret\n",
         "line 7: r2 is read before it is written"},
        {"a subroutine nothing calls reads what nothing writes",
         "ps_2_x\n def c0, 1, 1, 1, 1\n mov oC0, c0\n ret\n label l0\n add r1, r3, c0\n ret\n",
         "line 6: r3 is read before it is written"},
        {"a subroutine reads what main writes only after calling it",
         "ps_3_0\n def c0, 1, 1, 1, 1\n call l0\n mov r0, c0\n mov oC0, r0\n ret\n label l0\n mov r1, r0\n ret\n",
         "line 8: r0 is read before it is written"},
        {"main reads before the call that writes",
         "ps_3_0\n def c0, 1, 1, 1, 1\n mov oC0, r1\n call l0\n ret\n label l0\n mov r1, c0\n ret\n",
         "line 3: r1 is read before it is written"},
        {"a subroutine reads components its caller left unwritten",
         "ps_2_x\n def c0, 1, 1, 1, 1\n mov r0.x, c0\n call l0\n mov oC0, c0\n ret\n label l0\n mov r1, r0\n ret\n",
         "line 8: r0.yzw is read before it is written"},
        {"a subroutine reads what its callee writes before calling it",
         "ps_3_0\n def c0, 1, 1, 1, 1\n call l0\n mov oC0, c0\n ret\n label l0\n mov r1, r3\n call l1\n ret\n"
         " label l1\n mov r3, c0\n ret\n",
         "line 7: r3 is read before it is written"},
        {"main reads what the subroutine it calls does not write",
         "ps_2_x\n def c0, 1, 1, 1, 1\n call l0\n mov oC0, r2\n ret\n label l0\n mov r1, c0\n ret\n",
         "line 4: r2 is read before it is written"},
        {"a subroutine written first reads what its caller never writes",
         "ps_3_0\n def c0, 1, 1, 1, 1\n call l0\n mov oC0, c0\n ret\n label l1\n mov r0, r5\n ret\n label l0\n"
         " call l1\n ret\n",
         "line 7: r5 is read before it is written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Player& player = Staged();
        // The refusal is reported on standard error, which is captured around just this call so
        // each case's text is checked on its own.
        testing::internal::CaptureStderr();
        const int index = player.CreatePixelShader(c.source);
        const std::string said = testing::internal::GetCapturedStderr();
        // -1 means refused, and the text must appear as a whole line ending in a newline.
        EXPECT_EQ(index, -1);
        EXPECT_NE(said.find(std::string("vireo: CreatePixelShader failed: ") + c.said + "\n"), std::string::npos)
            << said;
    }
}

// C's character constants and __LINE__ in conditions, and a 1.x tex whose full mask is written out.
TEST_F(PlayerPixelTest, BitBltPSDrawsCharacterConstantsLineNumbersAndAFullTexMask)
{
    const std::vector<ShaderCase> cases = {
        {"character constants in #if",
         "#if 'A' == 65 && '\\n' == 10\nps_2_0\n def c0, 1, 0, 0, 1\n mov oC0, c0\n#else\n#error no\n#endif\n", kRed,
         kRed},
        {"__LINE__ in #if", "ps_2_0\n def c0, 0, 1, 0, 1\n def c1, 1, 0, 0, 1\n#if __LINE__ == 4\n mov oC0, c0\n#else\n"
                            " mov oC0, c1\n#endif\n",
         kGreen, kGreen},
        {"__LINE__ after #line", "ps_2_0\n def c0, 0, 1, 0, 1\n def c1, 1, 0, 0, 1\n#line 30\n#if __LINE__ == 30\n"
                                 " mov oC0, c0\n#else\n mov oC0, c1\n#endif\n",
         kGreen, kGreen},
        {"tex t0.xyzw in ps_1_1", "ps_1_1\n tex t0.xyzw\n mov r0, t0\n", kBlue, kBlue},
        {"tex t0.rgba in ps_1_3", "ps_1_3\n tex t0.rgba\n mov r0, t0\n", kBlue, kBlue},
    };
    ExpectEachDraws(cases);
}

// A shader the assembler or the device refuses answers -1, and the script error log says why.
TEST_F(PlayerPixelTest, ARefusedShaderSaysWhyOnTheScriptErrorLog)
{
    // A ps_3_0 program of 20,000 instructions is within the version's slots but its program text
    // passes the device's limit.
    std::string longProgram = "ps_3_0\n def c0, 0.5, 0.5, 0.5, 1\n mov r0, c0\n";
    // Three header lines plus 20,000 lines of 16 characters make about 320,000 characters. That is
    // under the 1 MiB source limit, so the refusal has to come from the program limit.
    for (int i = 0; i < 20000; ++i)
        longProgram += " add r0, r0, c0\n";
    longProgram += " mov oC0, r0\n";
    const struct {
        const char* name;
        std::string source;
        const char* said;
    } cases[] = {
        {"a read of a component never written", "ps_2_0\n def c0, 1, 1, 1, 1\n mov r0.x, c0\n mov oC0, r0\n",
         "vireo: CreatePixelShader failed: line 4: r0.yzw is read before it is written\n"},
        {"#error", "ps_2_0\n#error no shader today\n", "vireo: CreatePixelShader failed: line 2: #error: no shader today\n"},
        {"#include", "ps_2_0\n#include \"lights.inc\"\n",
         "vireo: CreatePixelShader failed: line 2: #include finds no file"},
        {"a source over 1 MiB", "ps_2_0\n" + std::string(1 << 20, ' '),
         "vireo: CreatePixelShader failed: the source is longer than 1 MiB"},
        {"a program over the device's text limit", longProgram,
         "vireo: CreatePixelShader failed: the program passes the device's limit of 1 MiB"},
        {"a block comment left open", "ps_2_0\n def c0, 1, 1, 1, 1\n mov oC0, c0 /* open\n\n",
         "vireo: CreatePixelShader failed: line 3: a comment /* is not closed\n"},
        {"#if groups nested 65 deep", "ps_2_0\n def c0, 1, 1, 1, 1\n" + [] {
             std::string groups;
             for (int i = 0; i < 65; ++i)
                 groups += "#if 1\n";
             return groups;
         }() + " mov oC0, c0\n",
         "vireo: CreatePixelShader failed: line 67: #if groups nest more than 64 deep\n"},
        {"arguments nested 100,000 deep", "#define F(x) x\nps_2_0\n mov oC0, " + [] {
             std::string nested;
             for (int i = 0; i < 100000; ++i)
                 nested += "F(";
             return nested + "c0" + std::string(100000, ')');
         }() + "\n",
         "vireo: CreatePixelShader failed: line 3: macros nest more than 64 deep\n"},
    };
    // find only needs each expected text somewhere in the capture. Texts with no final newline,
    // such as the #include one, match the start of a line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Player& player = Staged();
        testing::internal::CaptureStderr();
        const int index = player.CreatePixelShader(c.source.c_str());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(index, -1);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
}

TEST_F(PlayerPixelTest, APlayerTargetGetsTheDocumentAtTheOriginOverTheCanvasColour)
{
    AddLayer("a", Image(kRed), 10, 10);
    // The target is not added to the document's resources; the local shared pointer keeps it alive
    // for the test.
    auto* target = new RenderTarget();
    std::shared_ptr<Resource> held = Held(target);
    ASSERT_TRUE(target->CreateBuffer(256, 256, RenderTarget::kDefaultFormat));
    ASSERT_TRUE(target->texture);
    // Canvas components run 0 to 255 here, so (0, 0, 255) matches kBlue.
    document_.canvasR = 0;
    document_.canvasG = 0;
    document_.canvasB = 255;
    Player& player = Staged();
    ASSERT_TRUE(player.SetRenderTarget(target));
    // Layer a's red at (10,10) lands at the target's (15,15) even though Render gets (100, 50).
    // The canvas fills the rest of the target, and the screen stays black both at (15,15) and
    // where the offset would put the layer, (115,65).
    Frame(player, 100, 50);
    const Host::RgbaImage picture = ReadBack(target->texture);
    EXPECT_EQ(Wrong(picture, {{{15, 15}, kRed}, {{100, 100}, kBlue}, {{5, 5}, kBlue}}), 0);
    const Host::RgbaImage screen = ReadBack();
    EXPECT_EQ(Wrong(screen, {{{115, 65}, kBlack}, {{15, 15}, kBlack}}), 0);
}

TEST_F(PlayerPixelTest, AnAncestorTargetLayerCollectsItsDescendants)
{
    auto* target = new RenderTarget();
    std::shared_ptr<Resource> held = Add(Held(target));
    ASSERT_TRUE(target->CreateBuffer(64, 64, RenderTarget::kDefaultFormat));
    // The source size matches the 64 x 64 buffer.
    target->src_width = 64;
    target->src_height = 64;
    // The group shows its target at (300, 100); its child draws into the target only.
    AddLayer("group", held, 300, 100);
    // The child's (10, 10) is taken inside the target, which appears on screen at the group's
    // (300,100), so red reads at (315,115). (305,105) is in the target but outside the child's
    // square.
    AddLayer("inside", Image(kRed), 10, 10, "group");
    AddLayer("outside", Image(kGreen), 500, 100);
    Player& player = Staged();
    Frame(player);
    const Host::RgbaImage screen = ReadBack();
    EXPECT_EQ(Wrong(screen, {{{510, 110}, kGreen}, {{315, 115}, kRed}, {{305, 105}, 0xFF000000u}}), 0);
    // Nowhere else on the screen: not at the child's own place nor at the group's plus the child's.
    EXPECT_EQ(Wrong(screen, {{{620, 220}, kBlack}, {{15, 15}, kBlack}}), 0);
}

// A nested document reached through the document table ("doc.resource.inner") serves every call
// that takes a resource, as a render target made by a script does.
TEST_F(PlayerPixelTest, ANestedDocumentServesEveryCallThatTakesAResource)
{
    struct Case {
        const char* name;
        const char* script;
        bool shownByALayer;  // layer "n" at (200, 200) shows the nested document
        Points screen;
        Points target;  // in the nested document's buffer
    };
    // StretchBlt draws the 20 x 20 source over 40 x 40 at (100,100), so (135,135) lies inside it.
    // In the SetRenderTarget case, the main player draws into the nested buffer, leaving the
    // screen's (15,15) black and putting layer a's red at the buffer's (15,15).
    const Case cases[] = {
        {"player BitBlt", "doc.pl.BitBlt(100, 100, 20, 20, doc.resource.inner, 0, 0, 0, 1.0);", false,
         {{{110, 110}, kGreen}, {{15, 15}, kRed}}, {}},
        {"player StretchBlt", "doc.pl.StretchBlt(100, 100, 40, 40, doc.resource.inner, 0, 0, 20, 20);", false,
         {{{135, 135}, kGreen}, {{15, 15}, kRed}}, {}},
        {"layer BitBlt", "doc.a.BitBlt(100, 100, 20, 20, doc.resource.inner, 0, 0, 0, 1.0);", false,
         {{{110, 110}, kGreen}, {{15, 15}, kRed}}, {}},
        {"AssociateResource", "doc.a.AssociateResource(doc.resource.inner);", false, {{{15, 15}, kGreen}}, {}},
        {"DeleteResource", "doc.pl.DeleteResource(doc.resource.inner);", true,
         {{{210, 210}, kBlack}, {{15, 15}, kRed}}, {}},
        {"SetRenderTarget", "assert(doc.pl.SetRenderTarget(doc.resource.inner));", false, {{{15, 15}, kBlack}},
         {{{15, 15}, kRed}, {{5, 5}, kGreen}}},
    };
    RegisterViewClasses();
    // Each case rebuilds the nested document, resources and layers, then clears them at the end,
    // because ids come from vector sizes. The nested resource is always resource 1, and layer a is
    // always layer 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
        auto* nested = new ZanFileResource();
        nested->SetName("inner");
        auto inner = std::make_shared<ZanData>();
        inner->stName = "inner";
        // A 20 x 20 document whose canvas has zero red and blue.
        inner->screenWidth = inner->screenHeight = 20;
        inner->canvasR = inner->canvasB = 0;
        nested->info.document = inner;
        nested->info.controller = std::make_shared<ZanController>(inner.get(), inner);
        nested->info.player = nested->info.controller->CreatePlayer(nullptr);
        // The buffer exists before the nested player is pointed at it.
        ASSERT_TRUE(nested->CreateBuffer(20, 20, RenderTarget::kDefaultFormat));
        nested->src_width = nested->src_height = 20.0f;
        nested->info.player->SetRenderTarget(nested);
        const std::shared_ptr<Resource> held = Add(Held(nested));
        AddLayer("a", Image(kRed), 10, 10);
        if (c.shownByALayer)
            AddLayer("n", held, 200, 200);
        Player& player = Staged();
        // The script reaches the nested resource by its name, inner.
        ASSERT_EQ(machine_.Run(c.script), "");
        // A layer whose resource was deleted reports a failure and draws nothing; the frame goes on.
        ASSERT_EQ(player.Update(), 0);
        player.PrepareRender();
        backend_->BeginScene();
        player.Render(0.0f, 0.0f);
        backend_->EndScene();
        EXPECT_EQ(Wrong(ReadBack(), c.screen), 0);
        if (!c.target.empty()) {
            EXPECT_EQ(Wrong(ReadBack(nested->texture), c.target), 0);
        }
        // The same cleanup as TearDown, in the same order, so the next case starts from empty
        // vectors.
        player_.reset();
        document_.layers.clear();
        document_.resources.clear();
    }
}

TEST_F(PlayerPixelTest, EverySavedStateEqualsItsValueBeforeRender)
{
    AddLayer("a", Image(kRed), 10, 10);
    const std::shared_ptr<Resource> blue = Image(kBlue);
    Player& player = Staged();
    player.BitBlt(50, 50, 20, 20, blue.get(), 0, 0, 2, 0.5f);
    player.DrawLine(0, 0, 100, 100, kWhite);
    // These states are set after the draws are queued and before Frame. After the frame, each must
    // read back with the value set here.
    const std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> states = {
        {D3DRS_SRCBLEND, D3DBLEND_ONE},         {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_ALPHABLENDENABLE, 0},            {D3DRS_BLENDOP, D3DBLENDOP_ADD},
        {D3DRS_CULLMODE, D3DCULL_NONE},         {D3DRS_SEPARATEALPHABLENDENABLE, 0},
        {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},    {D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO}};
    for (const auto& [state, value] : states)
        device_->SetRenderState(state, value);
    // Non-default clamp and mirror on sampler 0 would catch a restore to default values rather
    // than to the saved ones.
    device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
    Frame(player);
    for (const auto& [state, value] : states) {
        DWORD now = 0;
        device_->GetRenderState(state, &now);
        EXPECT_EQ(now, value) << state;
    }
    DWORD addressU = 0, addressV = 0;
    device_->GetSamplerState(0, D3DSAMP_ADDRESSU, &addressU);
    device_->GetSamplerState(0, D3DSAMP_ADDRESSV, &addressV);
    EXPECT_EQ(addressU, static_cast<DWORD>(D3DTADDRESS_CLAMP));
    EXPECT_EQ(addressV, static_cast<DWORD>(D3DTADDRESS_MIRROR));
}

// texkill from a script: from ps_2_0 on it discards a pixel when any of the four components it
// reads is below zero (a clip of four values is this one instruction); ps_1_4 tests three.
struct KillVersion {
    // The first half of the test name.
    const char* name;
    // The shader that writes r1 = c5, kills on r1 and otherwise draws c0.
    const char* shader;
    // False for ps_1_4, whose texkill tests x, y and z only.
    bool testsW;
    // A register of the version's own for r1, so that each version's refusal is a text of its own
    // (standard error prints a text repeated just after itself only once).
    int ownRegister;
};

struct KillValues {
    const char* name;
    // The four values of c5, replacing the $ in the shader.
    const char* c5;
    // The component below zero: 0 to 3, or -1 for none.
    int negative;
};

// 0.2, 0.4 and 0.6 of 255 round to 51, 102 and 153, which are 33, 66 and 99 in hex.
constexpr std::uint32_t kKillColour = 0xFF336699u;  // c0 = (0.2, 0.4, 0.6, 1)

// ps_1_4 needs the phase marker before texkill and writes its colour to r0; the other versions
// write oC0. ownRegister runs 1 to 4 so that each version's refusal text differs.
const KillVersion kKillVersions[] = {
    {"ps_1_4", "ps_1_4\n def c0, 0.2, 0.4, 0.6, 1\n def c5, $\n mov r1, c5\n phase\n texkill r1\n mov r0, c0\n",
     false, 1},
    {"ps_2_0", "ps_2_0\n def c0, 0.2, 0.4, 0.6, 1\n def c5, $\n mov r1, c5\n texkill r1\n mov oC0, c0\n", true, 2},
    {"ps_2_x", "ps_2_x\n def c0, 0.2, 0.4, 0.6, 1\n def c5, $\n mov r1, c5\n texkill r1\n mov oC0, c0\n", true, 3},
    {"ps_3_0", "ps_3_0\n def c0, 0.2, 0.4, 0.6, 1\n def c5, $\n mov r1, c5\n texkill r1\n mov oC0, c0\n", true, 4},
};

// NoneBelowZero holds x and w at exactly 0, which must not discard, because the test is below
// zero, not at or below it.
const KillValues kKillValues[] = {
    {"NoneBelowZero", "0, 0.4, 0.6, 0", -1},
    {"XBelowZero", "-0.2, 0.4, 0.6, 1", 0},
    {"YBelowZero", "0.2, -0.4, 0.6, 1", 1},
    {"ZBelowZero", "0.2, 0.4, -0.6, 1", 2},
    {"WBelowZero", "0.2, 0.4, 0.6, -1", 3},
};

// Squirrel's verbatim string of text (which holds no quote).
std::string Verbatim(const std::string& text)
{
    // A Squirrel verbatim string takes the shader's real newlines as they are.
    return "@\"" + text + "\"";
}

class TexkillTest : public PlayerPixelTest,
                    public ::testing::WithParamInterface<std::tuple<KillVersion, KillValues>> {};

TEST_P(TexkillTest, ThePixelIsDiscardedWhenATestedComponentIsBelowZero)
{
    const auto& [version, values] = GetParam();
    std::string source = version.shader;
    // Only the first $ is replaced; each shader has exactly one.
    source.replace(source.find('$'), 1, values.c5);
    const std::shared_ptr<Resource> blue = Image(kBlue);
    // Named so the script can reach it as doc.resource.blue.
    blue->SetName("blue");
    Player& player = Staged();
    ASSERT_EQ(machine_.Run("shader <- doc.pl.CreatePixelShader(" + Verbatim(source) + ");" +
                           "doc.pl.BitBltPS(100, 100, 20, 20, doc.resource.blue, 0, 0, shader);"),
              "");
    // The script variable shader holds the index; on a fresh player the first shader is 0.
    ASSERT_EQ(machine_.Root("shader"), "0");
    Frame(player);
    // A pixel is killed when a component is below zero and the version tests that component.
    // ps_1_4 with WBelowZero has negative = 3 and testsW false, so it draws kKillColour; ps_2_0
    // with the same values draws nothing, leaving black.
    const bool killed = values.negative >= 0 && (values.negative < 3 || version.testsW);
    const std::uint32_t expected = killed ? kBlack : kKillColour;
    // Points near both corners and at the centre, since a kill must cover the whole 20 x 20 blit.
    EXPECT_EQ(Wrong(ReadBack(), {{{101, 101}, expected}, {{110, 110}, expected}, {{118, 118}, expected}}), 0);
}

INSTANTIATE_TEST_SUITE_P(VersionsAndValues, TexkillTest,
                         ::testing::Combine(::testing::ValuesIn(kKillVersions), ::testing::ValuesIn(kKillValues)),
                         [](const ::testing::TestParamInfo<std::tuple<KillVersion, KillValues>>& info) {
                             // Gives names such as ps_2_x_YBelowZero.
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Where texkill tests w, a w never written is a read before a write, refused at its line.
class TexkillReadTest : public PlayerPixelTest, public ::testing::WithParamInterface<KillVersion> {};

TEST_P(TexkillReadTest, AnUnwrittenTestedComponentIsRefusedAtItsLine)
{
    // For example, ps_2_x gives r3.
    const std::string tested = "r" + std::to_string(GetParam().ownRegister);
    std::string source = GetParam().shader;
    // Both replaced patterns are exactly 10 characters long. The write becomes .xyz only, leaving
    // w unwritten.
    source.replace(source.find("mov r1, c5"), 10, "mov " + tested + ".xyz, c5");
    source.replace(source.find("texkill r1"), 10, "texkill " + tested);
    source.replace(source.find('$'), 1, "0.2, 0.4, 0.6, 1");
    Staged();
    testing::internal::CaptureStderr();
    const std::string error = machine_.Run("shader <- doc.pl.CreatePixelShader(" + Verbatim(source) + ");");
    const std::string said = testing::internal::GetCapturedStderr();
    // The script itself must run; a refused shader only sets shader to -1.
    ASSERT_EQ(error, "");
    // ps_1_4's texkill does not read w, so the same source is accepted with index 0.
    if (!GetParam().testsW) {
        EXPECT_EQ(machine_.Root("shader"), "0") << said;
        return;
    }
    EXPECT_EQ(machine_.Root("shader"), "-1");
    EXPECT_NE(said.find("vireo: CreatePixelShader failed: line 5: " + tested + ".w is read before it is written\n"),
              std::string::npos)
        << said;
}

INSTANTIATE_TEST_SUITE_P(Versions, TexkillReadTest, ::testing::ValuesIn(kKillVersions),
                         [](const ::testing::TestParamInfo<KillVersion>& info) {
                             return std::string(info.param.name);
                         });

// A layer snapshot draws the layer alone into a target of its size, whatever states the frames
// before it left: a document that holds only the layer, snapped in a tick and blitted (order -1)
// in the next frame beside an image blit.
class LayerSnapTest;

struct SnapCase {
    const char* kind;
    // Only text and sprite layouts have a size of their own; a snapshot of no size is null.
    bool sized;
    // Adds the layer at (300, 200) to the document; it covers the target's (4, 4) to (16, 16) in
    // white or a colour.
    std::shared_ptr<Layer> (*add)(LayerSnapTest& test);
};

// Makes AddLayer and Image public so that the captureless lambdas stored in SnapCase::add can call
// them.
class LayerSnapTest : public PlayerPixelTest, public ::testing::WithParamInterface<SnapCase> {
public:
    using PlayerPixelTest::AddLayer;
    using PlayerPixelTest::Image;

    // A layer at (300, 200) whose one key frame shows layout.
    std::shared_ptr<Layer> AddKeyed(const std::shared_ptr<LayerLayout>& layout)
    {
        // Added with no resource, so AddLayer gives it no key. The key built here has no resource
        // id and shows only the layout.
        std::shared_ptr<Layer> layer = AddLayer("keyed", nullptr, 300, 200);
        auto* key = new KeyFrame();
        key->beginFrame = 0;
        key->activeLength = 100;
        key->layerX = 300;
        key->layerY = 200;
        layout->SetOwner(layer);
        key->layout = layout;
        layer->keys.emplace_back(key);
        return layer;
    }

    std::shared_ptr<Layer> AddText()
    {
        auto layout = std::make_shared<StringLayout>();
        // Text 20 high in white.
        layout->fontHeight = 20;
        layout->baseR = layout->baseG = layout->baseB = 255;
        layout->PushBack("\x81\xA1\x81\xA1");  // two filled squares
        return AddKeyed(layout);
    }
};

TEST_P(LayerSnapTest, ASnapshotOfADocumentsOnlyLayerShowsTheLayer)
{
    std::shared_ptr<Layer> layer = GetParam().add(*this);
    const std::shared_ptr<Resource> blue = Image(kBlue);
    Player& player = Staged();
    if (!GetParam().sized) {
        // Layouts without a size of their own give no snapshot, and nothing more is drawn.
        EXPECT_EQ(player.CreateLayerSnap(layer.get()), nullptr);
        return;
    }
    // A program's device has a depth buffer, and with it the depth test on until a draw turns it
    // off; frames without the snapshot first, as a game runs before it takes one.
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    const auto frame = [&] {
        // Clears depth as well as colour, to 1.0, before every frame.
        backend_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
        Frame(player);
    };
    frame();
    frame();
    // Taken after two frames, so the snapshot must set the states it needs rather than find fresh
    // ones.
    const std::shared_ptr<Resource> snap = player.CreateLayerSnap(layer.get());
    ASSERT_NE(snap, nullptr);
    auto* target = dynamic_cast<RenderTarget*>(snap.get());
    ASSERT_NE(target, nullptr);
    // Both blits go under the layers at order -1. The blue image at (700,400) checks that the
    // frame itself drew.
    player.SetBltOrder(-1);
    player.BitBlt(600, 400, 20, 20, snap.get(), 0, 0, 0, 1.0f);
    player.BitBlt(700, 400, 20, 20, blue.get(), 0, 0, 0, 1.0f);
    // The layer itself is hidden for the last frame, so only the blitted snapshot shows it.
    layer->visible = false;
    frame();
    const Host::RgbaImage screen = ReadBack();
    int lit = 0;
    // Counts pixels with any colour, alpha masked out, in the 12 x 12 square the layer covers in
    // the target: (4,4) to (16,16) offset to (604,404). More than 100 of the 144 must be lit.
    for (int y = 404; y < 416; ++y)
        for (int x = 604; x < 616; ++x)
            lit += (screen.At(x, y) & 0x00FFFFFFu) != 0 ? 1 : 0;
    EXPECT_GT(lit, 100) << GetParam().kind;
    EXPECT_EQ(Wrong(screen, {{{710, 410}, kBlue}}), 0);
    // A created resource lives until the script deletes it.
    player.DeleteResource(snap.get());
}

// Text and sprite are sized; tilemap, mesh and nested layouts are not, and must give null. Each
// lambda captures nothing and so converts to SnapCase's function pointer.
INSTANTIATE_TEST_SUITE_P(Kinds, LayerSnapTest,
                         ::testing::Values(SnapCase{"text", true, [](LayerSnapTest& test) { return test.AddText(); }},
                                           SnapCase{"sprite", true,
                                                    [](LayerSnapTest& test) {
                                                        return test.AddLayer("sprite", test.Image(kRed), 300, 200);
                                                    }},
                                           SnapCase{"tilemap", false,
                                                    [](LayerSnapTest& test) {
                                                        return test.AddKeyed(std::make_shared<Map2DLayout>());
                                                    }},
                                           SnapCase{"mesh", false,
                                                    [](LayerSnapTest& test) {
                                                        return test.AddKeyed(std::make_shared<IFSMeshLayout>());
                                                    }},
                                           SnapCase{"nested", false,
                                                    [](LayerSnapTest& test) {
                                                        return test.AddKeyed(std::make_shared<ZanLayout>());
                                                    }}),
                         [](const ::testing::TestParamInfo<SnapCase>& info) { return std::string(info.param.kind); });

}  // namespace
}  // namespace Zan::Testing
