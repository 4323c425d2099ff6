/*
 * Tests `Layer`: records it saves and loads against the writer's bytes, truncated and oversized
 * records, conversion of records without `useKeyTimeline`, choice of key frame by frame span, the
 * blit queue through a recording device, and script binding. `Saved` and `Loaded` wrap one record
 * in a memory stream. `kKeysKnown` fetches the key-frame and layout binders during static
 * initialization, so loaders can find those classes by id before any test runs.
 */
#include "zan/core/document/Layer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/zan/support/PlayerTestKit.h"
#include "support/zan/RecordingGraphics.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/document/KeyFrame.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/serial/BinderRegistry.h"
#include "zan/view/ReservedLayout.h"
#include "zan/core/document/LayerAccessor.h"
#include "zan/core/document/Player.h"
#include "zan/core/document/ZanController.h"
#include "zan/core/document/ZanData.h"

namespace {

// Loaders find the key frame class by its id.
const bool kKeysKnown = (Zan::KeyFrame::ClassBinder(), Zan::ReservedLayout::ClassBinder(), true);

using Zan::KeyFrame;
using Zan::Layer;
using Zan::MemoryFileIO;
using Zan::Testing::Held;
using Zan::Testing::HeldLayer;
using Zan::Testing::Machine;
using Zan::Testing::TestImage;
using Zan::Testing::TestLayout;

// The `EXPECT` inside records a failed save but still returns whatever bytes were written.
std::vector<std::uint8_t> Saved(Layer& layer)
{
    MemoryFileIO stream;
    EXPECT_TRUE(layer.Save(&stream));
    return stream.Bytes();
}

// `Loaded` reads the bytes as version 1 into a layer made by `HeldLayer`. `ok` is optional, so
// callers that only want the layer can omit it.
std::shared_ptr<Layer> Loaded(const std::vector<std::uint8_t>& bytes, bool* ok = nullptr)
{
    std::shared_ptr<Layer> layer = HeldLayer();
    MemoryFileIO stream(bytes);
    const bool loaded = layer->Load(&stream, 1);
    if (ok)
        *ok = loaded;
    return layer;
}

TEST(LayerRecordTest, ClassIdAndDefaultRecordMatchTheWriter)
{
    // The hash is pinned because records store it, and the writer must compute the same value for
    // `KeyFrame`.
    EXPECT_EQ(Zan::HashClassKey("Layer"), 0x79890BB2u);
    EXPECT_EQ(Zan::HashClassKey("KeyFrame"), ZanFixture::ClassId("KeyFrame"));
    std::shared_ptr<Layer> layer = HeldLayer();
    EXPECT_EQ(Saved(*layer), ZanFixture::LayerRecord().Bytes());
}

TEST(LayerRecordTest, ALayerWithAKeyAndAScriptEqualsTheWriterAndLoadsBack)
{
    // The layout's binder is fetched so the key frame's nested `ReservedLayout` member resolves
    // while loading.
    Zan::ReservedLayout::ClassBinder();
    ZanFixture::Record keyRecord =
        ZanFixture::KeyFrameRecord(ZanFixture::MakeMember("ReservedLayout", ZanFixture::ReservedLayoutRecord("slot")));
    keyRecord.Set(ZanFixture::Int("beginFrame", 5)).Set(ZanFixture::Int("activeLength", 7));
    ZanFixture::Record record =
        ZanFixture::LayerRecord({ZanFixture::MakeMember("KeyFrame", keyRecord)}, {}, ZanFixture::ScriptRecord("x <- 1;"));
    record.Set(ZanFixture::Str("stName", "cursor")).Set(ZanFixture::Float("dst_x", 12.5f));
    const std::vector<std::uint8_t> golden = record.Bytes();

    bool ok = false;
    std::shared_ptr<Layer> layer = Loaded(golden, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(layer->stName, "cursor");
    EXPECT_EQ(layer->dst_x, 12.5f);
    ASSERT_EQ(layer->keys.size(), 1u);
    EXPECT_EQ(layer->keys[0]->beginFrame, 5);
    auto* reserved = dynamic_cast<Zan::ReservedLayout*>(layer->keys[0]->layout.get());
    ASSERT_NE(reserved, nullptr);
    EXPECT_EQ(reserved->st_layout_name, "slot");
    std::string text;
    layer->script.GetText(text);
    EXPECT_EQ(text, "x <- 1;");
    // A re-save matching byte for byte shows that the nested layout and the script text survive a
    // round trip.
    EXPECT_EQ(Saved(*layer), golden);
}

TEST(LayerRecordTest, EveryCutOfARecordFailsCleanly)
{
    const std::vector<std::uint8_t> whole =
        ZanFixture::LayerRecord({ZanFixture::MakeMember("KeyFrame", ZanFixture::KeyFrameRecord())}).Bytes();
    // Every proper prefix, from empty up to one byte short, must fail to load; the whole record is
    // never tried here.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        bool ok = true;
        Loaded(std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)), &ok);
        EXPECT_FALSE(ok) << cut;
    }
    // Huge counts are bounded by the bytes present, not trusted.
    ZanFixture::Record hostile = ZanFixture::LayerRecord();
    Fixture::ByteWriter data;
    // The class data holds nothing but a count of 0x7FFFFFFF with no entries after it, so the
    // count must be checked against the bytes left.
    data.U32(0x7FFFFFFFu);
    hostile.classData = data.Bytes();
    bool ok = true;
    Loaded(hostile.Bytes(), &ok);
    EXPECT_FALSE(ok);
    std::shared_ptr<Layer> layer = HeldLayer();
    MemoryFileIO stream(whole);
    // The whole, valid record is refused under version 2.
    EXPECT_FALSE(layer->Load(&stream, 2));
}

TEST(LayerRecordTest, AnOldRecordPutsEveryKeyAtFrameZeroWithTheLayerPosition)
{
    ZanFixture::Record keyRecord = ZanFixture::KeyFrameRecord();
    keyRecord.Set(ZanFixture::Int("beginFrame", 40)).Set(ZanFixture::Int("activeLength", 9));
    ZanFixture::Record record = ZanFixture::LayerRecord({ZanFixture::MakeMember("KeyFrame", keyRecord)});
    // A record without `useKeyTimeline` is read in the old form: every key moves to frame 0 with
    // length 1 and takes the layer's `dst_y` (7) as its `layerY`, and the flag is set afterwards.
    record.Remove("useKeyTimeline").Set(ZanFixture::Float("dst_y", 7.0f));
    bool ok = false;
    std::shared_ptr<Layer> layer = Loaded(record.Bytes(), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(layer->keys.size(), 1u);
    EXPECT_EQ(layer->keys[0]->beginFrame, 0);
    EXPECT_EQ(layer->keys[0]->activeLength, 1);
    EXPECT_EQ(layer->keys[0]->layerY, 7.0f);
    EXPECT_TRUE(layer->useKeyTimeline);
}

// Two keys cover frames 0 to 9 and 20 to 29, with `layerX` values 1 and 21. `resources_` holds a
// null at index 0 and the image at index 1.
class LayerKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        image_ = Held(new TestImage());
        image_->resourceID = 4;
        layer_ = HeldLayer();
        for (int begin : {0, 20}) {
            auto* key = new KeyFrame();
            key->beginFrame = begin;
            key->activeLength = 10;
            key->layerX = static_cast<float>(begin + 1);
            key->resourceID = 4;
            layer_->keys.emplace_back(key);
        }
        resources_ = {nullptr, image_};
    }
    std::shared_ptr<Zan::Resource> image_;
    std::shared_ptr<Layer> layer_;
    std::vector<std::shared_ptr<Zan::Resource>> resources_;
};

TEST_F(LayerKeysTest, KeySelectionFollowsTheSpans)
{
    // With no resource set, the call returns 1 whatever the frame.
    EXPECT_EQ(layer_->SelectKeyForFrame(5, resources_), 1);  // no resource: 1 at any frame
    layer_->SetResource(image_);
    struct Case {
        int frame;
        int result;
        int currentKey;
        float x;
    };
    // Frame 15 lies between the spans, so key 0 stays current. Frame 25 selects key 1. Frame 30,
    // the first frame after key 1's span, returns 1 and keeps key 1. Frame 5 goes back to key 0.
    const std::vector<Case> cases = {{5, 0, 0, 1.0f}, {15, 0, 0, 1.0f}, {25, 0, 1, 21.0f}, {30, 1, 1, 21.0f}, {5, 0, 0, 1.0f}};
    for (const Case& c : cases) {
        layer_->dst_x = -100.0f;  // a key that stays current leaves the position alone
        EXPECT_EQ(layer_->SelectKeyForFrame(c.frame, resources_), c.result) << c.frame;
        EXPECT_EQ(layer_->GetCurrentKey(), c.currentKey) << c.frame;
    }
    // Switching from key 1 to key 0 copies key 0's `layerX` of 1 into `dst_x`, `ox` and `prev_x`,
    // and makes the image the layer's resource.
    layer_->SetCurrentKey(1, resources_);
    layer_->SelectKeyForFrame(5, resources_);
    EXPECT_EQ(layer_->dst_x, 1.0f);
    EXPECT_EQ(layer_->ox, 1.0f);
    EXPECT_EQ(layer_->prev_x, 1.0f);
    EXPECT_EQ(layer_->resource, image_);
    // Key index 2 does not exist, and the call answers 1.
    EXPECT_EQ(layer_->SetCurrentKey(2, resources_), 1);
}

TEST_F(LayerKeysTest, BlitsClampAlphaScaleZeroSourcesByOneAndVanishWhenHidden)
{
    Zan::Testing::RegisterTestResources();
    static_cast<TestImage&>(*image_).texture = Zan::Testing::FakeTexture::Handle(64, 64);
    struct Case {
        float alpha;
        std::uint32_t opacity;
    };
    // Alpha becomes the top byte of the colour: 2.5 clamps to 255, -1 clamps to 0, and 0.5 gives
    // 0.5 x 255 = 127.5, truncated to 127.
    for (const Case& c : std::vector<Case>{{2.5f, 255}, {-1.0f, 0}, {0.5f, 127}}) {
        Zan::RenderCommand command;
        command.alpha = c.alpha;
        layer_->QueueBlit(command, image_.get());
    }
    Zan::RenderCommand stretched;
    stretched.sourceWidth = 0;
    stretched.sourceHeight = 8;
    stretched.destinationWidth = 30;
    stretched.destinationHeight = 16;
    layer_->QueueBlit(stretched, image_.get());
    // A blit with no image queues nothing, so four draws are expected, not five.
    layer_->QueueBlit(Zan::RenderCommand{}, nullptr);  // no image: nothing queued
    // Queued blits reach `DrawBlits` only after `SwapCommands` and then `PrepareBlits`, which
    // takes the layer's `dst_x` of 10 at that point.
    layer_->SwapCommands();
    layer_->dst_x = 10.0f;
    layer_->PrepareBlits();

    Zan::Testing::RecordingGraphics fake;
    Zan::IGraphics* previous = Zan::GraphicsInstance();
    Zan::GraphicsInstance() = &fake;
    Zan::ZanData document;
    Zan::ZanController controller(&document);
    Zan::Player player(&controller);
    layer_->DrawBlits(0.0f, 0.0f, player);
    ASSERT_EQ(fake.draws.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(fake.Read<std::uint32_t>(fake.draws[i], 16) >> 24, (std::vector<std::uint32_t>{255, 0, 127}[i])) << i;
    // The 0-wide source keeps scale 1 across; 8 high to 16 doubles; moved by the world x 10.
    const auto& stretchedDraw = fake.draws[3];
    // Vertices are 28 bytes apart, so vertex 3 begins at byte 84. The 0.5 taken from each position
    // is a half-pixel shift; the height of 8 scaled by 2 gives 16.
    EXPECT_EQ(fake.Read<float>(stretchedDraw, 0), 10.0f - 0.5f);
    EXPECT_EQ(fake.Read<float>(stretchedDraw, 28 * 3 + 0), 10.0f - 0.5f);
    EXPECT_EQ(fake.Read<float>(stretchedDraw, 28 * 3 + 4), 16.0f - 0.5f);

    layer_->visible = false;
    // `PrepareBlits` while hidden leaves nothing prepared, so drawing after `visible` is set back
    // still issues no draws.
    layer_->PrepareBlits();
    layer_->visible = true;
    fake.draws.clear();
    layer_->DrawBlits(0.0f, 0.0f, player);
    EXPECT_TRUE(fake.draws.empty());
    Zan::GraphicsInstance() = previous;
}

// `menu` has a child named "visible" and another named "layout". The layout only joins lookup once
// `layout->BindToScript` runs, so before that `roll_x` and `alpha` read as null.
TEST(LayerScriptTest, LookupFindsChildrenBeforeVariablesAndClassMembersFirst)
{
    Machine machine;
    std::shared_ptr<Layer> parent = HeldLayer();
    parent->stName = "menu";
    std::shared_ptr<Layer> child = HeldLayer();
    child->stName = "visible";
    std::shared_ptr<Layer> layoutChild = HeldLayer();
    layoutChild->stName = "layout";
    Zan::LayerAccessor(child.get()).SetParent(parent);
    Zan::LayerAccessor(layoutChild.get()).SetParent(parent);
    auto* key = new KeyFrame();
    auto layout = std::make_shared<TestLayout>();
    layout->tag = 7;
    layout->SetOwner(parent);
    key->layout = layout;
    parent->keys.emplace_back(key);
    parent->SetResource(Held(new TestImage()));
    parent->SelectKeyForFrame(0, {});

    Sqrat::Table root = Sqrat::RootTable(machine.Vm());
    EXPECT_EQ(parent->BindToScript(root), S_OK);
    EXPECT_EQ(machine.Run("assert(menu.roll_x == null); menu.roll_x = 3.0; assert(menu.alpha == null);"), "");
    EXPECT_EQ(layout->BindToScript(), S_OK);
    // The child "visible" is found, but `menu.layout` gives the layout's table, not the child of
    // that name. `tag` and `alpha` reach the layout, and children are indexed from 0 to
    // `GetChildCount() - 1`, with null outside that range. The error strings must match exactly.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"assert(menu.visible.stName == \"visible\");", ""},
        {"assert(typeof menu.layout == \"table\" && menu.layout.tag == 7);", ""},
        {"assert(menu.tag == 7);", ""},
        {"assert(menu.alpha == 1.0); menu.alpha = 0.5;", ""},
        {"assert(menu.GetChildCount() == 2 && menu.GetChild(-1) == null && menu.GetChild(2) == null);", ""},
        {"assert(menu.GetChild(0).stName == \"visible\");", ""},
        {"menu.BitBlt(0, 0, 1, 1, null, 0, 0, 0);", "Invalid arguments."},
        {"menu.BitBlt(0, 0, 1, 1, 5, 0, 0, 0, 1.0);", "Faild to BitBlt. Invalid args."},
        {"menu.nothing;", "the index 'nothing' does not exist"},
    };
    for (const auto& [source, error] : cases)
        EXPECT_EQ(machine.Run(source), error) << source;
    // The script's `menu.alpha = 0.5` landed on the bound layout.
    EXPECT_EQ(layout->alpha, 0.5f);
    parent->UnbindScript();
    // The script keeps its own reference to the instance after `UnbindScript`.
    EXPECT_EQ(machine.Run("held <- menu;"), "");
    // Each layer is released from its own hold and its shared pointer reset, so the layer object
    // is destroyed while the script still holds `held`.
    for (auto* layer : {&parent, &child, &layoutChild}) {
        (*layer)->ReleaseSelf();
        layer->reset();
    }
    // The layer is gone: its instance answers with an error, never with freed memory.
    EXPECT_NE(machine.Run("held.GetChildCount();"), "");
}

TEST(LayerScriptTest, ALayoutMethodRunsBoundToTheLayout)
{
    Machine machine;
    std::shared_ptr<Layer> layer = HeldLayer();
    layer->stName = "item";
    auto* key = new KeyFrame();
    auto layout = std::make_shared<TestLayout>();
    layout->SetOwner(layer);
    key->layout = layout;
    layer->keys.emplace_back(key);
    layer->SetResource(Held(new TestImage()));
    layer->SelectKeyForFrame(0, {});
    EXPECT_EQ(layer->BindToScript(Sqrat::RootTable(machine.Vm())), S_OK);
    layout->BindToScript();
    // A function stored on the layout's script table is reachable as `item.Mark()` and runs with
    // `this` as the layout, so it reads the tag of 11 set just before.
    EXPECT_EQ(machine.Run("item.script.layout.Mark <- function() { return this.tag; };"
                          "item.script.layout.tag = 11;"
                          "assert(item.Mark() == 11);"),
              "");
}

}  // namespace
