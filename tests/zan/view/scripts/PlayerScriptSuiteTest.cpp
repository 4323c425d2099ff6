// The player's script suite: each tests/scripts/zan/*.nut file runs in a machine whose root slot
// "doc" holds the table of a staged document, drawn by a player on the headless device through
// the layout library's backend. The document has the images "image" (20 x 20 red, id 1) and
// "blue" (20 x 20 blue, id 2) and the
// layers "a" (the image at (100, 100)), "cursor" (its script notes "GetEnvTable" and "OnCancel"
// in the root slots "ok" and "cancel"), "parent" and its child "child". Its script counts its
// "Update" calls in the root slot "updates".
// Helpers: CheckEqual(actual, expected), Raises(function, text), SetClock(milliseconds) (the
// player's clock), Tick() (one player update), Frame() (prepare and render on a black frame),
// PixelAt(x, y) (the last frame's pixel as 0xAARRGGBB), Ok() and Cancel() (the player's menu
// events, answering their results).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/zan/support/BackendFixture.h"
#include "tests/zan/support/PlayerTestKit.h"
#include "zan/core/document/KeyFrame.h"
#include "zan/core/document/ZanData.h"
#include "zan/view/SpriteLayout.h"
#include "zan/view/layer/Layer.h"
#include "zan/view/layer/LayerAccessor.h"
#include "zan/view/player/Player.h"
#include "zan/view/player/ZanController.h"

namespace Zan::Testing {
namespace {

// Run compiles and calls this source in the same machine before every suite file, so CheckEqual
// and Raises are root-table functions for the suite. Raises passes when f throws a value equal to
// text. If f throws something else, the CheckEqual inside the catch throws its own mismatch
// message. If f returns normally, the final throw fires.
constexpr char kPrelude[] = R"(
function CheckEqual(actual, expected) {
    if (actual != expected)
        throw "expected " + expected + ", got " + actual;
}
function Raises(f, text) {
    try {
        f();
    } catch (e) {
        CheckEqual(e, text);
        return;
    }
    throw "no error, expected " + text;
}
)";

// Player::clock is set in SetUp to a captureless lambda that reads this global, because the saved
// clock is a plain function pointer that cannot hold the fixture. SetClock writes it, and SetUp
// resets it to 1 so no test sees the previous test's time.
std::uint32_t clockNow = 1;

// Called when the suite is instantiated, so each .nut file becomes one test case and other
// extensions are ignored.
std::vector<std::filesystem::path> ScriptFiles()
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(VIREO_SOURCE_DIR "/tests/scripts/zan"))
        if (entry.path().extension() == ".nut")
            files.push_back(entry.path());
    // directory_iterator yields entries in no fixed order; sorting keeps the run order and the
    // case names the same on every run.
    std::sort(files.begin(), files.end());
    return files;
}

// Each parameter is one script path. The static instance_ lets the plain C callbacks registered
// with Squirrel reach the fixture that is running.
class PlayerScriptSuite : public BackendFixture, public ::testing::WithParamInterface<std::filesystem::path> {
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        // After a fatal failure in the backend setup, return before any player state is touched.
        if (HasFatalFailure())
            return;
        SpriteLayout::ClassBinder();
        TestLayout::ClassBinder();
        RegisterTestResources();
        // The clock is swapped only for the test's lifetime; TearDown puts the saved one back.
        savedClock_ = Player::clock;
        Player::clock = [] { return clockNow; };
        clockNow = 1;
        // Set before the root functions are bound, since every callback dereferences instance_.
        instance_ = this;

        auto* image = new ImageResource();
        // 400 pixels = 20 x 20, all opaque red (0xFFFF0000). The id 1 matches the resourceID that
        // AddLayer puts on every key.
        image->texture = MakeTexture(20, 20, std::vector<std::uint32_t>(400, 0xFFFF0000u));
        image->src_width = 20;
        image->src_height = 20;
        image->resourceID = 1;
        image->SetName("image");
        // The red image is pushed first. AddLayer binds every layer to resources.front(), so no
        // layer draws the blue image.
        document_.resources.push_back(image->GetSelf());
        auto* blue = new ImageResource();
        blue->texture = MakeTexture(20, 20, std::vector<std::uint32_t>(400, 0xFF0000FFu));
        blue->src_width = 20;
        blue->src_height = 20;
        blue->resourceID = 2;
        blue->SetName("blue");
        document_.resources.push_back(blue->GetSelf());
        // The "in getroottable()" test makes the first call start from 0, so a single Tick leaves
        // ::updates at 1.
        const std::string script =
            "function Update() { ::updates <- (\"updates\" in getroottable() ? ::updates : 0) + 1; }";
        document_.script.SetData(script.data(), static_cast<int>(script.size()));
        // The layers get ids 1 to 4 in push order: a, cursor, parent, child.
        AddLayer("a", 100, 100);
        std::shared_ptr<Layer> cursor = AddLayer("cursor", 300, 100);
        const std::string events = "function GetEnvTable() { ::ok <- 1; } function OnCancel() { ::cancel <- 1; }";
        cursor->script.SetData(events.data(), static_cast<int>(events.size()));
        AddLayer("parent", 0, 300);
        std::shared_ptr<Layer> child = AddLayer("child", 50, 0);
        // document_.layers[2] is "parent", the third layer pushed, so the child is attached under
        // it.
        LayerAccessor(child.get()).SetParent(document_.layers[2]);

        player_ = controller_.CreatePlayer(nullptr);
        Sqrat::Object table = Sqrat::Table(machine_.Vm());
        // The table passed here is filled by the player and is later bound as "doc". ASSERT_EQ
        // ends SetUp at the first nonzero result.
        ASSERT_EQ(player_->AttachToVM(machine_.Vm(), &table, false), 0);
        ASSERT_EQ(player_->BeginStage(0), 0);
        // "doc" is bound only after BeginStage, so scripts see the staged document.
        Sqrat::RootTable root(machine_.Vm());
        root.Bind("doc", table);
        root.SquirrelFunc("SetClock", &SetClock)
            .SquirrelFunc("Tick", &Tick)
            .SquirrelFunc("Frame", &Frame)
            .SquirrelFunc("PixelAt", &PixelAt)
            .SquirrelFunc("Ok", &MenuEvent<&Player::OnOK>)
            .SquirrelFunc("Cancel", &MenuEvent<&Player::OnCancel>);
    }
    void TearDown() override
    {
        player_.reset();
        document_.layers.clear();
        document_.resources.clear();
        Player::clock = savedClock_;
        instance_ = nullptr;
        BackendFixture::TearDown();
    }

    // The layerID is the 1-based position at the time of the call. Each layer gets one key at
    // frame 0 with activeLength 1000, and that key's SpriteLayout is owned by the layer.
    std::shared_ptr<Layer> AddLayer(const std::string& name, float x, float y)
    {
        std::shared_ptr<Layer> layer = Layer::CreateShared();
        layer->stName = name;
        layer->layerID = static_cast<int>(document_.layers.size()) + 1;
        layer->document = &document_;
        auto* key = new KeyFrame();
        key->beginFrame = 0;
        key->activeLength = 1000;
        key->resourceID = 1;
        key->layerX = x;
        key->layerY = y;
        auto layout = std::make_shared<SpriteLayout>();
        layout->SetOwner(layer);
        key->layout = layout;
        layer->keys.emplace_back(key);
        layer->SetResource(document_.resources.front());
        document_.layers.push_back(layer);
        return layer;
    }

    // Squirrel argument 1 is the receiver, so the clock value is at index 2. If the read fails,
    // now stays 0 and the clock is set to 0. Returning 0 makes the script call yield null.
    static SQInteger SetClock(HSQUIRRELVM v)
    {
        SQInteger now = 0;
        sq_getinteger(v, 2, &now);
        clockNow = static_cast<std::uint32_t>(now);
        return 0;
    }
    static SQInteger Tick(HSQUIRRELVM v)
    {
        // Pushing Update's result and returning 1 makes it the value of Tick() in the script.
        sq_pushinteger(v, static_cast<std::int32_t>(instance_->player_->Update()));
        return 1;
    }
    static SQInteger Frame(HSQUIRRELVM v)
    {
        PlayerScriptSuite& self = *instance_;
        // The frame is cleared to opaque black first, so PixelAt reads 0xFF000000 wherever the
        // player drew nothing.
        self.backend_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        self.player_->PrepareRender();
        self.backend_->BeginScene();
        const HRESULT result = self.player_->Render(0, 0);
        self.backend_->EndScene();
        // frame_ is replaced on every Frame call; PixelAt always reads the most recent one.
        self.frame_ = self.ReadBack();
        sq_pushinteger(v, static_cast<std::int32_t>(result));
        return 1;
    }
    static SQInteger PixelAt(HSQUIRRELVM v)
    {
        SQInteger x = 0, y = 0;
        sq_getinteger(v, 2, &x);
        sq_getinteger(v, 3, &y);
        sq_pushinteger(v, instance_->frame_.At(static_cast<UINT>(x), static_cast<UINT>(y)));
        return 1;
    }
    // One callback is instantiated per member-function pointer, so Ok and Cancel share this code.
    template <HRESULT (Player::*Event)()>
    static SQInteger MenuEvent(HSQUIRRELVM v)
    {
        sq_pushinteger(v, static_cast<std::int32_t>((instance_->player_.get()->*Event)()));
        return 1;
    }

    // Empty when the source ran; otherwise "file:line: message".
    std::string Run(const std::string& source, const std::string& name)
    {
        HSQUIRRELVM v = machine_.Vm();
        failure_.clear();
        sourceName_ = name;
        // Debug info is needed so that sq_stackinfos in LocateError reports source names and
        // lines.
        sq_enabledebuginfo(v, SQTrue);
        sq_setcompilererrorhandler(v, [](HSQUIRRELVM, const SQChar* text, const SQChar* source, SQInteger line,
                                         SQInteger) {
            // Only the first compiler error is kept.
            if (instance_->failure_.empty())
                instance_->failure_ = std::string(source) + ":" + std::to_string(line) + ": " + text;
        });
        // LocateError becomes the runtime error handler for the call below.
        sq_newclosure(v, &LocateError, 0);
        sq_seterrorhandler(v);
        // The stack top is saved so the settop below drops the compiled closure and any leftovers,
        // whether or not compilation succeeded.
        const SQInteger top = sq_gettop(v);
        bool ran = false;
        if (SQ_SUCCEEDED(sq_compilebuffer(v, source.c_str(), static_cast<SQInteger>(source.size()), name.c_str(),
                                          SQTrue))) {
            sq_pushroottable(v);
            // There is one parameter, the root table as this, and no return value is kept. Passing
            // SQTrue for raising errors is what makes LocateError run on a throw.
            ran = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue));
        }
        sq_settop(v, top);
        // Pushing null as the handler removes LocateError. Clearing the compiler handler stops
        // later compiles from writing failure_.
        sq_pushnull(v);
        sq_seterrorhandler(v);
        sq_setcompilererrorhandler(v, nullptr);
        if (!ran && failure_.empty())
            failure_ = name + ":?: failed";
        return ran ? std::string() : failure_;
    }

    static SQInteger LocateError(HSQUIRRELVM v)
    {
        PlayerScriptSuite& self = *instance_;
        std::string message = "error";
        const SQChar* text = nullptr;
        if (sq_gettop(v) >= 2 && SQ_SUCCEEDED(sq_tostring(v, 2)) && SQ_SUCCEEDED(sq_getstring(v, -1, &text)))
            message = text;
        std::string where = self.sourceName_ + ":?";
        SQStackInfos info;
        for (SQInteger level = 0; SQ_SUCCEEDED(sq_stackinfos(v, level, &info)); ++level) {
            if (info.source != nullptr && self.sourceName_ == info.source) {
                where = self.sourceName_ + ":" + std::to_string(info.line);
                break;
            }
        }
        // As with compiler errors, only the first failure is kept.
        if (self.failure_.empty())
            self.failure_ = where + ": " + message;
        return 0;
    }

    static inline PlayerScriptSuite* instance_ = nullptr;
    Machine machine_;
    ZanData document_;
    ZanController controller_{&document_};
    std::unique_ptr<Player> player_;
    std::uint32_t (*savedClock_)() = nullptr;
    Host::RgbaImage frame_;
    std::string failure_;
    std::string sourceName_;
};

TEST_P(PlayerScriptSuite, Passes)
{
    std::ifstream in(GetParam(), std::ios::binary);
    ASSERT_TRUE(in) << GetParam();
    const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // If the prelude fails, the suite file is not run at all, since its checks would be undefined.
    ASSERT_EQ(Run(kPrelude, "prelude"), "");
    // Only the file name is passed, so messages stay short. LocateError matches stack frames
    // against this same name.
    EXPECT_EQ(Run(source, GetParam().filename().string()), "");
}

INSTANTIATE_TEST_SUITE_P(Zan, PlayerScriptSuite, ::testing::ValuesIn(ScriptFiles()),
                         [](const ::testing::TestParamInfo<std::filesystem::path>& info) {
                             // Googletest names allow only letters, digits and underscores, so
                             // every other character becomes '_'. For example, "layer-order.nut"
                             // becomes "layer_order".
                             std::string name = info.param.stem().string();
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                                 '_');
                             return name;
                         });

}  // namespace
}  // namespace Zan::Testing
