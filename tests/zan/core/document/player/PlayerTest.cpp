/*
 * Exercises Player's frame clock, its staging lifecycle and the order in which it draws layers and
 * queued blits. Further tests cover render-state restoration, render targets, script bindings,
 * menu events, sleep, suspend, layer and resource creation and pixel shaders. The PlayerTest
 * fixture installs a RecordingGraphics backend and builds a document whose layers all use one test
 * image, then makes players from the document's controller. Staged attaches a player to a new
 * script table, begins stage 0 and binds the table as the root slot "doc", so scripts reach the
 * player as doc.pl. Most tests then call Update, PrepareRender and Render in that order and
 * compare the backend calls that Calls picks out.
 */
#include "zan/core/document/Player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/zan/support/PlayerTestKit.h"
#include "support/zan/RecordingGraphics.h"
#include "zan/core/document/KeyFrame.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/document/Layer.h"
#include "zan/core/document/LayerAccessor.h"
#include "zan/core/document/ZanController.h"
#include "zan/view/SpriteLayout.h"

namespace {

using Zan::KeyFrame;
using Zan::Layer;
using Zan::Player;
using Zan::ZanController;
using Zan::ZanData;
using Zan::Testing::Machine;
using Zan::Testing::RecordingGraphics;
using Zan::Testing::TestImage;
using Zan::Testing::TestLayout;

// As a signed int this is -2147467259, the same value a script assertion below compares against.
constexpr int kFail = static_cast<int>(0x80004005u);

void SetScript(Zan::Script& script, const std::string& text)
{
    // The length is passed along with the text, so the script data is taken from the string's
    // size, not from a terminator.
    script.SetData(text.data(), static_cast<int>(text.size()));
}

// A base document built in the test, its controller, a recording backend and, when asked, a
// machine; layers get a TestLayout key and the document's first resource.
class PlayerTest : public ::testing::Test {
protected:
    // The image is given resourceID 1, the ID every key built by AddLayer names. It is also the
    // resource set on each added layer.
    void SetUp() override
    {
        Zan::Testing::RegisterTestResources();
        // The current backend is saved before the swap; TearDown puts it back.
        previous_ = Zan::GraphicsInstance();
        Zan::GraphicsInstance() = &fake_;
        image_ = Zan::Testing::Held(new TestImage());
        image_->resourceID = 1;
        image_->SetName("image");
        Zan::TextureHandle texture;
        texture.info = Zan::TexturePtrInfo{64, 32, 64, 32, 21};
        static_cast<TestImage&>(*image_).texture = texture;
        document_.resources.push_back(image_);
    }
    void TearDown() override
    {
        // The player goes first, while the recording backend is still installed, so anything it
        // does on destruction reaches the recording backend and not the saved one.
        player_.reset();
        Zan::GraphicsInstance() = previous_;
    }

    std::shared_ptr<Layer> AddLayer(const std::string& name, std::vector<std::pair<int, int>> spans,
                                    const std::string& parent = "")
    {
        std::shared_ptr<Layer> layer = Layer::CreateShared();
        layer->stName = name;
        // IDs run from 1 in the order layers are added, so the third layer added has ID 3, the
        // value a test later stores in templateLayerID.
        layer->layerID = static_cast<int>(document_.layers.size()) + 1;
        layer->document = &document_;
        // Each (begin, length) span becomes a key that starts at frame begin and is active for
        // length frames, with layerX set to begin. Its layout records into fake_.calls, and tests
        // expect entries there such as "a.Render(0,0)".
        for (auto [begin, length] : spans) {
            auto* key = new KeyFrame();
            key->beginFrame = begin;
            key->activeLength = length;
            key->resourceID = 1;
            key->layerX = static_cast<float>(begin);
            auto layout = std::make_shared<TestLayout>();
            layout->sink = &fake_.calls;
            layout->SetOwner(layer);
            key->layout = layout;
            layer->keys.emplace_back(key);
        }
        layer->SetResource(image_);
        document_.layers.push_back(layer);
        // The parent is searched for by name among the layers added so far, this one included, so
        // it must be added first. Every layer with a matching name gets a SetParent call in turn.
        if (!parent.empty())
            for (const auto& candidate : document_.layers)
                if (candidate->stName == parent)
                    Zan::LayerAccessor(layer.get()).SetParent(candidate);
        return layer;
    }

    Player& MakePlayer()
    {
        // A second call replaces player_, which destroys the player made before.
        player_ = controller_.CreatePlayer(nullptr);
        return *player_;
    }

    // Binds to a new table, stages at time 0, then stores the table in the root slot "doc".
    Player& Staged(Machine& machine, bool store = true)
    {
        Player& player = MakePlayer();
        Sqrat::Object table = Sqrat::Table(machine.Vm());
        // 0 is the success answer of both AttachToVM and BeginStage here.
        EXPECT_EQ(player.AttachToVM(machine.Vm(), &table, false), 0);
        EXPECT_EQ(player.BeginStage(0), 0);
        // With store false no root slot holds the table, so scripts cannot reach the player
        // through "doc".
        if (store)
            Sqrat::RootTable(machine.Vm()).Bind("doc", table);
        return player;
    }

    // The calls noted since the last Render, as one line.
    std::vector<std::string> Calls(const std::string& prefixes)
    {
        std::vector<std::string> picked;
        for (const std::string& call : fake_.calls) {
            // prefixes is a '|'-separated list. A call is kept once, in recorded order, if it
            // contains any piece anywhere, not only at its start: "Render(" picks "a.Render(0,0)".
            for (std::size_t start = 0; start < prefixes.size();) {
                std::size_t end = prefixes.find('|', start);
                if (end == std::string::npos)
                    end = prefixes.size();
                const std::string prefix = prefixes.substr(start, end - start);
                if (call.find(prefix) != std::string::npos) {
                    picked.push_back(call);
                    break;
                }
                start = end + 1;
            }
        }
        return picked;
    }

    RecordingGraphics fake_;
    Zan::IGraphics* previous_ = nullptr;
    ZanData document_;
    // Declared after document_, so the document already exists when the controller is built from
    // its address.
    ZanController controller_{&document_};
    std::shared_ptr<Zan::Resource> image_;
    std::unique_ptr<Player> player_;
};

TEST_F(PlayerTest, SetCurrentFrameResultsFollowTheLayersAndLoop)
{
    struct Case {
        bool withLayers;
        bool loop;
        int frame;
        int result;
        int time;
    };
    // Times are frames times the 16 ms resolution: frame 5 gives 80 ms, frame 30 gives 480 ms and
    // frame 1000 gives 16000 ms.
    const std::vector<Case> cases = {
        {true, true, -5, 0, 0},      // -5 as 0
        {true, true, 5, 0, 80},      // inside the keys
        {true, true, 30, 0, 0},      // past the end: jumps to 0, whose result is 0
        {true, false, 30, kFail, 480},  // past the end without loop: the time is kept
        {false, false, 1000, 0, 16000}, // no layers never end
    };
    for (const Case& c : cases) {
        ZanData document;
        document.loop = c.loop;
        ZanController controller(&document);
        // The single key covers frames 0 to 9, so frame 30 lies past the end of the document.
        if (c.withLayers) {
            std::shared_ptr<Layer> layer = Layer::CreateShared();
            auto* key = new KeyFrame();
            key->beginFrame = 0;
            key->activeLength = 10;
            layer->keys.emplace_back(key);
            layer->SetResource(image_);
            document.layers.push_back(layer);
        }
        std::unique_ptr<Player> player = controller.CreatePlayer(nullptr);
        EXPECT_EQ(player->SetCurrentFrame(c.frame), c.result) << c.frame;
        EXPECT_EQ(player->GetCurrentTime(), c.time) << c.frame;
    }
}

TEST_F(PlayerTest, AllLayersFinishedAtFrameZeroAnswersOne)
{
    std::shared_ptr<Layer> layer = AddLayer("a", {});
    Player& player = MakePlayer();
    // A document whose layers have all finished answers 1 rather than 0.
    EXPECT_EQ(player.SetCurrentFrame(0), 1);  // no keys: finished
}

TEST_F(PlayerTest, TimeIsKeptInWholeFrames)
{
    Player& player = MakePlayer();
    // At 16 ms a frame, 50 ms is 3 whole frames (50 / 16), so the time is stored back as 48 ms.
    // IncrementFrame then adds one frame, giving 64 ms.
    player.SetCurrentTime(50);
    EXPECT_EQ(player.GetCurrentFrame(), 3);
    EXPECT_EQ(player.GetCurrentTime(), 48);
    player.IncrementFrame();
    EXPECT_EQ(player.GetCurrentTime(), 64);
    document_.resolutionMs = 0;  // timed as 1 ms a frame, never a division by zero
    player.SetCurrentTime(7);
    EXPECT_EQ(player.GetCurrentFrame(), 7);
}

TEST_F(PlayerTest, StagesBeginOnceAndEndOnce)
{
    Machine machine;
    // Init adds one to the root counter "inits", so a second Init call would show up as 2.
    SetScript(document_.script, "function Init() { ::inits <- (\"inits\" in getroottable() ? ::inits : 0) + 1; }");
    AddLayer("a", {{0, 10}});
    Player& player = Staged(machine);
    EXPECT_TRUE(player.IsStaging());
    EXPECT_EQ(machine.Get<int>("inits"), 1);
    // The line is queued before the second BeginStage, which is refused.
    player.DrawLine(0, 0, 1, 1, 0xFF00FF00u);
    // A second BeginStage while staging fails, but the stage stays on and Init does not run again.
    EXPECT_EQ(player.BeginStage(0), kFail);
    EXPECT_TRUE(player.IsStaging());
    EXPECT_EQ(machine.Get<int>("inits"), 1);
    player.Update();
    player.PrepareRender();
    fake_.calls.clear();
    player.Render(0, 0);
    EXPECT_TRUE(Calls("DrawLine").empty());  // the queued line was dropped by the refused stage
    EXPECT_EQ(player.EndStage(), 0);
    // Only the first EndStage succeeds, and Update fails once no stage is on.
    EXPECT_EQ(player.EndStage(), kFail);
    EXPECT_EQ(player.Update(), kFail);
}

TEST_F(PlayerTest, LayerZeroIsDrawnLastAndBlitOrdersSplitAroundTheLayers)
{
    Machine machine;
    AddLayer("first", {{0, 10}});
    AddLayer("second", {{0, 10}});
    AddLayer("third", {{0, 10}});
    Player& player = Staged(machine);
    // A blit queued at order -1 is drawn before every layer, and a line queued at order 0 is drawn
    // after all of them.
    player.SetBltOrder(-1);
    player.BitBlt(1, 2, 8, 8, image_.get(), 0, 0, 0, 2.5f);
    player.SetBltOrder(0);
    player.DrawLine(0, 0, 5, 5, 0xFF112233u);
    player.SetCurrentFrame(0);
    ASSERT_EQ(player.Update(), 0);
    ASSERT_EQ(player.PrepareRender(), 0);
    fake_.calls.clear();
    ASSERT_EQ(player.Render(10, 20), 0);
    // Layers are drawn from the last added to the first, so layer 0 ("first") comes last.
    // 4279312947 is the line colour 0xFF112233 written in decimal.
    const std::vector<std::string> expected = {
        "DrawPrimitiveUP(5,2,28,324)", "third.Render(10,20)", "second.Render(10,20)", "first.Render(10,20)",
        "DrawLine(4279312947)"};
    EXPECT_EQ(Calls("DrawPrimitiveUP|Render(|DrawLine"), expected);
    // Alpha 2.5 was queued as 1.0: the opacity byte is 255.
    ASSERT_FALSE(fake_.draws.empty());
    EXPECT_EQ(fake_.Read<std::uint32_t>(fake_.draws.front(), 16) >> 24, 255u);
}

TEST_F(PlayerTest, AnInvisibleParentHidesItsChildButNotTheTemplateLayer)
{
    Machine machine;
    std::shared_ptr<Layer> parent = AddLayer("parent", {{0, 10}});
    AddLayer("child", {{0, 10}}, "parent");
    AddLayer("template", {{0, 10}}, "parent");
    parent->visible = false;
    // The child and template layers have parent layer 1, which is hidden.
    Player& player = Staged(machine);
    // A stage copy starts without a template layer; scripts choose it.
    EXPECT_EQ(player.StageDocument()->templateLayerID, -1);
    // Layer ID 3 is "template", the third layer added, so only that layer is still drawn under the
    // hidden parent.
    EXPECT_EQ(machine.Run("doc.pl.templateLayerID = 3;"), "");
    player.Update();
    player.PrepareRender();
    fake_.calls.clear();
    player.Render(0, 0);
    EXPECT_EQ(Calls("Render("), std::vector<std::string>{"template.Render(0,0)"});
}

TEST_F(PlayerTest, EverySavedStateIsRestoredAfterRender)
{
    Machine machine;
    AddLayer("a", {{0, 10}});
    Player& player = Staged(machine);
    const std::vector<D3DRENDERSTATETYPE> states = {D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_ALPHABLENDENABLE,
                                                    D3DRS_BLENDOP, D3DRS_CULLMODE, D3DRS_SEPARATEALPHABLENDENABLE,
                                                    D3DRS_SRCBLENDALPHA, D3DRS_DESTBLENDALPHA};
    DWORD value = 3;
    // Each saved state is seeded with its own value, 3 to 10 in list order, so a state that comes
    // back with another state's value fails its check.
    for (D3DRENDERSTATETYPE state : states)
        fake_.renderStates[state] = value++;
    fake_.samplerStates[{0, D3DSAMP_ADDRESSU}] = 1;
    fake_.samplerStates[{0, D3DSAMP_ADDRESSV}] = 2;
    // Queuing a blit makes Render draw with the backend's blend and sampler states, which must all
    // hold their seeded values again afterwards.
    player.BitBlt(0, 0, 4, 4, image_.get(), 0, 0, 2, 1.0f);
    player.Update();
    player.PrepareRender();
    player.Render(0, 0);
    value = 3;
    for (D3DRENDERSTATETYPE state : states)
        EXPECT_EQ(fake_.renderStates[state], value++) << state;
    EXPECT_EQ((fake_.samplerStates[{0, D3DSAMP_ADDRESSU}]), 1u);
    EXPECT_EQ((fake_.samplerStates[{0, D3DSAMP_ADDRESSV}]), 2u);
    EXPECT_EQ(fake_.projection.m[0][0], document_.ProjectionMatrix()[0]);
    EXPECT_EQ(fake_.offsetX, -640.0f);
    EXPECT_EQ(fake_.offsetY, -360.0f);
}

TEST_F(PlayerTest, APlayerTargetGetsTheDocumentAtTheOriginAndADeletedOneIsNone)
{
    Machine machine;
    AddLayer("a", {{0, 10}});
    auto* target = new Zan::Testing::TestTarget();
    std::shared_ptr<Zan::Resource> held = target->GetSelf();
    Player& player = Staged(machine);
    player.SetRenderTarget(target);
    player.Update();
    player.PrepareRender();
    fake_.calls.clear();
    player.Render(100, 50);
    // Drawing into a player target, the layer is drawn at the origin (0,0) and not at the (100,50)
    // passed to Render.
    EXPECT_EQ(Calls("SetRenderTarget|Clear|a.Render").front(), "SetRenderTarget(empty,0)");
    EXPECT_NE(std::find(fake_.calls.begin(), fake_.calls.end(), "a.Render(0,0)"), fake_.calls.end());
    // A plain image is no render target: drawn to the back buffer.
    player.SetRenderTarget(image_.get());
    fake_.calls.clear();
    player.Render(100, 50);
    EXPECT_NE(std::find(fake_.calls.begin(), fake_.calls.end(), "a.Render(100,50)"), fake_.calls.end());
    // A target that is gone is none.
    player.SetRenderTarget(target);
    // Dropping both the reference count and the shared holder ends the target, so the player's
    // target refers to nothing and Render falls back to the back buffer.
    Zan::ReleaseReference(target);
    held.reset();
    fake_.calls.clear();
    player.Render(100, 50);
    EXPECT_NE(std::find(fake_.calls.begin(), fake_.calls.end(), "a.Render(100,50)"), fake_.calls.end());
}

TEST_F(PlayerTest, AnAncestorTargetLayerCollectsItsDescendants)
{
    Machine machine;
    auto* target = new Zan::Testing::TestTarget();
    std::shared_ptr<Zan::Resource> held = Zan::Testing::Held(target);
    target->resourceID = 9;
    document_.resources.push_back(held);
    // The group layer has no keys. Its resource is the render target, so its descendant draws into
    // that target instead of the back buffer.
    std::shared_ptr<Layer> group = AddLayer("group", {});
    group->SetResource(held);
    AddLayer("inside", {{0, 10}}, "group");
    AddLayer("outside", {{0, 10}});
    document_.offsetX = 3;
    Player& player = Staged(machine);
    player.Update();
    player.PrepareRender();
    fake_.calls.clear();
    player.Render(100, 50);
    // The document's offsetX of 3 is added to both layers: "outside" draws at (103,50) on the back
    // buffer, and "inside" draws into the target at (3,0), without the render offset.
    const std::vector<std::string> expected = {"SetRenderTarget(empty,0)", "Clear(0,3,16777215)",
                                               "SetRenderTarget(empty,0)", "outside.Render(103,50)",
                                               "SetRenderTarget(empty,0)", "inside.Render(3,0)",
                                               "SetRenderTarget(empty,0)"};
    EXPECT_EQ(Calls("SetRenderTarget|Clear|.Render"), expected);
}

TEST_F(PlayerTest, AnOrphanLayerStillTicks)
{
    Machine machine;
    std::shared_ptr<Layer> orphan = AddLayer("orphan", {{0, 10}});
    // The layer after the orphan must still run its Update, which the root value "ticks" shows.
    orphan->parentID = 42;  // names no layer
    AddLayer("after", {{0, 10}});
    SetScript(document_.layers.back()->script, "function Update() { ::ticks <- 1; }");
    Player& player = Staged(machine);
    EXPECT_EQ(player.Update(), 0);
    EXPECT_EQ(machine.Get<int>("ticks"), 1);
}

TEST_F(PlayerTest, RetirementCountsScriptReferencesOnly)
{
    Machine machine;
    AddLayer("top", {{0, 10}});
    AddLayer("child", {{0, 10}}, "top");
    AddLayer("grandchild", {{0, 10}}, "child");
    Player& player = Staged(machine);
    // Child tables delegate to their parent's table, not to the document's: dropping the
    // document's last script reference reads 0.
    EXPECT_EQ(player.GetExtraReferenceCount(), 1);  // the root slot "doc"
    EXPECT_EQ(machine.Run("keep <- doc;"), "");
    EXPECT_EQ(player.GetExtraReferenceCount(), 2);
    EXPECT_EQ(machine.Run("keep = null; doc = null;"), "");
    EXPECT_EQ(player.GetExtraReferenceCount(), 0);
}

TEST_F(PlayerTest, AnAutostartDocumentAutostartsEachTimeItIsLoaded)
{
    Machine machine;
    document_.autostart = true;
    document_.stName = "menu";
    AddLayer("a", {{0, 10}});
    for (int load = 0; load < 2; ++load) {
        // With autostart set, making a player with a VM stages it at once and binds it under the
        // document's name "menu". Destroying the player removes that slot, and the second pass
        // checks that this holds for a later load too.
        std::unique_ptr<Player> player = controller_.CreatePlayer(machine.Vm());
        EXPECT_TRUE(player->IsStaging()) << load;
        EXPECT_EQ(machine.Run("assert(\"menu\" in getroottable());"), "") << load;
        player.reset();
        EXPECT_EQ(machine.Run("assert(!(\"menu\" in getroottable()));"), "") << load;
    }
}

TEST_F(PlayerTest, ScriptsSeeThePlayerAndItsStageProperties)
{
    Machine machine;
    AddLayer("a", {{0, 10}});
    Player& player = Staged(machine);
    (void)player;
    // -2147467259 is kFail read as a signed int, the answer for shader index 5, which was never
    // made.
    EXPECT_EQ(machine.Run("assert(doc.pl == doc.player);"
                          "assert(doc.pl.resolutionMs == 16);"
                          "doc.pl.offsetX = 5.0;"
                          "assert(doc.pl.staging);"
                          "assert(doc.pl.SetCurrentPixelShader(5) == -2147467259);"
                          "assert(doc.pl.SetCurrentPixelShader(-1) == -1);"
                          "assert(doc.pl.SetBltOrder(-1) == 0);"
                          "assert(doc.pl.IsActive());"
                          "assert(doc.thisZan == doc);"),
              "");
    EXPECT_EQ(player.StageDocument()->offsetX, 5.0f);
    player.EndStage();
    // After EndStage, stage properties read as null, and writing one raises no script error.
    EXPECT_EQ(machine.Run("assert(doc.pl.resolutionMs == null); doc.pl.offsetX = 9.0;"), "");
}

TEST_F(PlayerTest, NativeBlitsCheckTheirArguments)
{
    Machine machine;
    AddLayer("a", {{0, 10}});
    Staged(machine);
    struct Case {
        const char* call;
        const char* error;
    };
    // Each blit needs its full argument list; a number in place of the image fails with its own
    // message. A class name that yields no resource answers null without any error.
    const std::vector<Case> cases = {
        {"doc.pl.BitBlt(0, 0, 1, 1, doc.resource.image, 0, 0, 0);", "Invalid arguments."},
        {"doc.pl.BitBltPS(0, 0, 1, 1, doc.resource.image, 0, 0);", "Invalid arguments."},
        {"doc.pl.StretchBlt(0, 0, 1, 1, doc.resource.image, 0, 0, 1);", "Invalid arguments."},
        {"doc.pl.BitBlt(0, 0, 1, 1, 7, 0, 0, 0, 1.0);", "Faild to BitBlt. Invalid args."},
        {"doc.pl.BitBlt(0, 0, 1, 1, doc.resource.image, 0, 0, 0, 1.0);", ""},
        {"doc.pl.CreateResource();", "Faild to create resource. Invalid arguments."},
        {"assert(doc.pl.CreateResource(\"TestLayout\") == null);", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(machine.Run(c.call), c.error) << c.call;
}

TEST_F(PlayerTest, MenuEventsReachTheFocusedLayerAndOkCallsGetEnvTable)
{
    Machine machine;
    std::shared_ptr<Layer> layer = AddLayer("cursor", {{0, 10}});
    SetScript(layer->script, "function GetEnvTable() { ::ok <- 1; } function OnCancel() { ::cancel <- 1; }");
    Player& player = Staged(machine);
    // Without a focused layer OnOK answers 1; after SetFocus it answers 0 and runs the layer's
    // GetEnvTable.
    EXPECT_EQ(player.OnOK(), 1);  // no focused layer
    EXPECT_EQ(machine.Run("doc.cursor.SetFocus();"), "");
    EXPECT_EQ(player.OnOK(), 0);
    EXPECT_EQ(player.OnCancel(), 0);
    EXPECT_EQ(machine.Get<int>("ok"), 1);
    EXPECT_EQ(machine.Get<int>("cancel"), 1);
    // SetFocus takes no arguments, so passing one raises the argument error.
    EXPECT_EQ(machine.Run("doc.cursor.SetFocus(1);"), "Invalid arguments.");
}

TEST_F(PlayerTest, AScriptHoldingADestroyedPlayerGetsAnError)
{
    Machine machine;
    Staged(machine);
    EXPECT_EQ(machine.Run("held <- doc.pl;"), "");
    player_.reset();
    // A script that still holds the player after it is destroyed gets an error when it calls a
    // method.
    EXPECT_EQ(machine.Run("held.GetCurrentTime();"), "this function isn't static");
}

TEST_F(PlayerTest, SleepToPausesTheTickButNotTheFrame)
{
    Machine machine;
    // The clock is a function pointer, so only a lambda with no captures fits, and it reads this
    // static value.
    static std::uint32_t now = 1000;
    auto* saved = Player::clock;
    Player::clock = [] { return now; };
    SetScript(document_.script, "function Update() { ::updates <- (\"updates\" in getroottable() ? ::updates : 0) + 1; }");
    AddLayer("a", {{0, 10}});
    Player& player = Staged(machine);
    // While sleeping, Update skips the script's Update but Render still draws the layer.
    player.SleepTo(1000);
    player.Update();
    player.PrepareRender();
    fake_.calls.clear();
    player.Render(0, 0);
    EXPECT_EQ(Calls("a.Render").size(), 1u);
    EXPECT_FALSE(Sqrat::RootTable(machine.Vm()).HasKey("updates"));
    // 2001 is past the wake time of 1000, so this Update runs the script.
    now = 2001;
    player.Update();
    EXPECT_EQ(machine.Get<int>("updates"), 1);
    // Unsigned wrap: a wake-up past 2^32 wraps below the clock.
    now = 0xFFFFFF00u;
    // Since 0x200 is below the clock value 0xFFFFFF00, the wake time counts as already reached and
    // Update runs the script at once.
    player.SleepTo(0x200);
    player.Update();
    EXPECT_EQ(machine.Get<int>("updates"), 2);
    Player::clock = saved;
}

TEST_F(PlayerTest, SuspendStopsDrawingUntilResume)
{
    Machine machine;
    AddLayer("a", {{0, 10}});
    Player& player = Staged(machine);
    player.Suspend();
    EXPECT_FALSE(player.IsActive());
    player.PrepareRender();
    fake_.calls.clear();
    player.Render(0, 0);
    // While suspended, Render makes no backend calls at all.
    EXPECT_TRUE(fake_.calls.empty());
    player.Resume();
    EXPECT_TRUE(player.IsActive());
    player.PrepareRender();
    player.Render(0, 0);
    EXPECT_EQ(Calls("a.Render").size(), 1u);
}

TEST_F(PlayerTest, CreatedLayersJoinTheStageAndDeletedOnesLeaveWithTheirChildren)
{
    Zan::SpriteLayout::ClassBinder();
    Machine machine;
    AddLayer("a", {{0, 10}});
    Player& unstaged = MakePlayer();
    // Before staging there is no stage to add a layer to, so CreateLayer2D answers null.
    // GetLayerOrder still finds the document's own layer at 0.
    EXPECT_EQ(unstaged.CreateLayer2D("early", true), nullptr);
    EXPECT_EQ(unstaged.GetLayerOrder(document_.layers[0].get()), 0);
    player_.reset();

    Player& player = Staged(machine);
    // A layer created with true goes to order 0 and one created with false goes last. That puts
    // "back" at order 2, after "top" and "a".
    EXPECT_EQ(machine.Run("top <- doc.pl.CreateLayer2D(\"top\", true);"
                          "assert(top.stName == \"top\" && doc.pl.GetLayerOrder(top) == 0);"
                          "back <- doc.pl.CreateLayer2D(\"back\", false);"
                          "assert(doc.pl.GetLayerOrder(back) == 2);"
                          "assert(typeof top.layout == \"instance\");"),
              "");
    EXPECT_EQ(player.GetLayerOrder(document_.layers[0].get()), -1);  // a layer of another document
    // "top" took index 0, so the stage copy of "a" is now at index 1.
    std::shared_ptr<Layer> parent = player.GetLayer(1);
    ASSERT_EQ(parent->stName, "a");
    std::shared_ptr<Layer> child = Layer::CreateShared();
    child->stName = "child";
    player.StageController()->AddLayer(child, false);
    child->SetParent(parent);
    std::weak_ptr<Layer> watched = parent;
    parent.reset();
    child.reset();
    player.Update();
    player.PrepareRender();
    EXPECT_EQ(machine.Run("doc.pl.DeleteLayer(doc.a);"), "");
    // Deleting "a" also removes the child added under it, leaving only "top" and "back".
    EXPECT_EQ(player.StageController()->GetLayerCount(), 2);
    fake_.calls.clear();
    player.Render(0, 0);
    EXPECT_TRUE(Calls("a.Render").empty());
    EXPECT_FALSE(watched.expired());  // lives until the next frame was prepared
    player.PrepareRender();
    player.Update();
    EXPECT_TRUE(watched.expired());
}

TEST_F(PlayerTest, PixelShaderIndicesAreKeptAndReleasedOnce)
{
    Player& player = MakePlayer();
    // With makeShaders false the backend produces no shader, so the call answers -1.
    EXPECT_EQ(player.CreatePixelShader("ps_2_0"), -1);  // the backend made nothing
    fake_.makeShaders = true;
    EXPECT_EQ(player.CreatePixelShader("ps_2_0"), 0);
    EXPECT_EQ(player.CreatePixelShader("ps_2_0"), 1);
    EXPECT_EQ(player.CreatePixelShader(nullptr), -1);
    // SetCurrentPixelShader answers the index that was current before, -1 here since none was set.
    EXPECT_EQ(player.SetCurrentPixelShader(0), -1);
    EXPECT_EQ(player.ReleasePixelShader(0), 0);
    EXPECT_EQ(player.SetCurrentPixelShader(-1), -1);  // the release switched it off
    // Released indices are not reused: the next shader gets 2.
    EXPECT_EQ(player.CreatePixelShader("ps_2_0"), 2);
    // Index 0 was already released, and index 5 below was never made; both answer kFail.
    EXPECT_EQ(player.ReleasePixelShader(0), kFail);
    EXPECT_EQ(player.SetCurrentPixelShader(5), kFail);
    EXPECT_EQ(player.SetCurrentPixelShader(1), -1);
}

TEST_F(PlayerTest, LinesAreNeverShadedAndShadedBlitsEndTheShader)
{
    Machine machine;
    fake_.makeShaders = true;
    Player& player = Staged(machine);
    ASSERT_EQ(player.CreatePixelShader("ps_2_0"), 0);
    player.SetCurrentPixelShader(0);
    player.BitBltPS(0, 0, 4, 4, image_.get(), 0, 0, 0);
    player.DrawLine(0, 0, 4, 4, 0xFFFFFFFFu);
    player.DrawLine(0, 4, 4, 0, 0xFFFFFFFFu);
    player.Update();
    player.PrepareRender();
    fake_.calls.clear();
    player.Render(0, 0);
    // The shaded blit draws between its own set and clear of the shader, and each line runs with
    // no shader set.
    const std::vector<std::string> expected = {"SetPixelShader(shader)", "SetPixelShader(shader)", "DrawPrimitiveUP(5,2,28,324)",
                                               "SetPixelShader(none)",   "SetPixelShader(none)",   "DrawLine(4294967295)",
                                               "DrawLine(4294967295)",   "SetPixelShader(none)"};
    EXPECT_EQ(Calls("SetPixelShader|DrawPrimitiveUP|DrawLine"), expected);
}

TEST_F(PlayerTest, CreatedResourcesAreNamedAndFailuresLeaveNothing)
{
    Machine machine;
    AddLayer("a", {{0, 10}});
    Player& player = Staged(machine);
    const std::size_t before = player.StageDocument()->resources.size();
    // An empty name and a missing file both answer null and add no resource.
    EXPECT_EQ(player.CreateResource2D(""), nullptr);
    EXPECT_EQ(player.CreateResource2D("no/such/picture.png"), nullptr);
    EXPECT_EQ(player.StageDocument()->resources.size(), before);
    std::shared_ptr<Zan::Resource> snap = player.CreateBackbufferSnap();
    ASSERT_NE(snap, nullptr);
    // The snapshot's name starts with "res", and scripts find it under doc.resource by that name.
    EXPECT_EQ(snap->GetName().rfind("res", 0), 0u);
    EXPECT_EQ(machine.Run("assert(doc.resource." + snap->GetName() + " != null);"), "");
    // A layer whose layout reports no size gives no snapshot.
    EXPECT_EQ(player.CreateLayerSnap(player.GetLayer(0).get()), nullptr);
    EXPECT_EQ(player.StageDocument()->resources.size(), before + 1);
    // DeleteResource removes the snapshot from the stage, so the count is back where it started.
    EXPECT_EQ(machine.Run("doc.pl.DeleteResource(doc.resource." + snap->GetName() + ");"), "");
    EXPECT_EQ(player.StageDocument()->resources.size(), before);
}

}  // namespace

// Resources a script makes belong to the stage: deleting one, or the next stage, or the player's
// end lets it go (a script that still holds one keeps a live object until it lets go too).
TEST_F(PlayerTest, ScriptMadeResourcesEndWithTheirStageOrWhenDeleted)
{
    Zan::ImageResource::ClassBinder();
    Zan::RenderTarget::ClassBinder();
    Machine machine;
    Player& player = Staged(machine);
    struct Case {
        const char* made;
        // Run once made; "$" stands for the resource's name.
        const char* ended;
        bool nextStage;
    };
    const Case cases[] = {
        {"::made <- doc.pl.CreateResource(\"ImageResource\");", "doc.pl.DeleteResource(::made); ::made = null;", false},
        {"::made <- doc.pl.CreateResource(\"RenderTarget\");", "::made = null;", true},
        {"doc.pl.CreateBackbufferSnap();", "doc.pl.DeleteResource(doc.resource.$);", false},
        {"doc.pl.CreateBackbufferSnap();", "", true},
        {"::made <- doc.pl.CreateBackbufferSnap();", "doc.pl.DeleteResource(::made); ::made = null;", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.made) + " " + c.ended);
        const std::size_t before = player.StageDocument()->resources.size();
        ASSERT_EQ(machine.Run(c.made), "");
        ASSERT_EQ(player.StageDocument()->resources.size(), before + 1);
        std::weak_ptr<Zan::Resource> made = player.StageDocument()->resources.back();
        // The first "$" is replaced with the made resource's name before the script runs.
        std::string ended = c.ended;
        if (const std::size_t at = ended.find('$'); at != std::string::npos)
            ended.replace(at, 1, made.lock()->GetName());
        ASSERT_EQ(machine.Run(ended), "");
        // Ending the stage and beginning the next one is how these cases let their resource go.
        if (c.nextStage) {
            player.EndStage();
            ASSERT_EQ(player.BeginStage(0), 0);
        }
        EXPECT_TRUE(made.expired());
    }

    // Held by the script past its deletion: still a live object, gone when the script lets go.
    ASSERT_EQ(machine.Run("::kept <- doc.pl.CreateResource(\"ImageResource\");"), "");
    std::weak_ptr<Zan::Resource> kept = player.StageDocument()->resources.back();
    // After DeleteResource the script's ::kept still holds the object, so setting its name works
    // and the weak pointer stays live.
    ASSERT_EQ(machine.Run("doc.pl.DeleteResource(::kept); kept.stName = \"still here\";"), "");
    EXPECT_FALSE(kept.expired());
    ASSERT_EQ(machine.Run("::kept = null;"), "");
    EXPECT_TRUE(kept.expired());

    // Nothing made is left once the player ends, the machine still open.
    std::vector<std::weak_ptr<Zan::Resource>> left;
    for (const char* make : {"doc.pl.CreateResource(\"ImageResource\");", "doc.pl.CreateBackbufferSnap();",
                             "::last <- doc.pl.CreateResource(\"RenderTarget\");"}) {
        ASSERT_EQ(machine.Run(make), "");
        left.push_back(player.StageDocument()->resources.back());
    }
    ASSERT_EQ(machine.Run("::last = null;"), "");
    // Destroying the player ends every resource the script made that nothing in the script still
    // holds; ::last was cleared above, and the machine stays open.
    player_.reset();
    for (const auto& resource : left)
        EXPECT_TRUE(resource.expired());
}
