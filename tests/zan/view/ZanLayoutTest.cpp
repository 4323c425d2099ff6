/*
 * Tests ZanLayout, which draws a nested document held as a ZanFileResource on an outer layer. The
 * fixture builds a document with offsetX 3 and one layer named "inner", whose TestLayout writes
 * its Render calls into fake_.calls. It wraps that document in a resource with a controller and a
 * player. The player is attached to a script table, staged at 0, aimed at the resource as render
 * target and prepared. That resource is then set on a layer at (100, 50) whose parent sits at (20,
 * 0), and the ZanLayout is owned by that layer. The tests check where the inner layer is drawn,
 * that the player's render target is handed back, the saved record, and the failures for hidden
 * layers or non-document resources.
 */
#include "zan/view/ZanLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/zan/support/PlayerTestKit.h"
#include "support/zan/RecordingGraphics.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/document/ZanFileResource.h"
#include "zan/core/document/Layer.h"
#include "zan/core/document/Player.h"
#include "zan/core/document/ZanController.h"

namespace {

using Zan::Layer;
using Zan::ZanLayout;

// An outer layer at (100, 50) under a parent at (20, 0), showing a nested document whose one
// layer notes where it is drawn.
class ZanLayoutTest : public ::testing::Test {
protected:
    // The steps run in this order: document, controller, player, VM attachment, BeginStage(0),
    // SetRenderTarget, PrepareRender. The player exists and is ready before any ZanLayout Update
    // or Render uses it.
    void SetUp() override
    {
        previous_ = Zan::GraphicsInstance();
        Zan::GraphicsInstance() = &fake_;
        auto document = std::make_shared<Zan::ZanData>();
        document->offsetX = 3;
        std::shared_ptr<Layer> inner = Layer::CreateShared();
        inner->stName = "inner";
        auto* key = new Zan::KeyFrame();
        // One key, 100 long, carrying the logging TestLayout. It is the inner document's only
        // drawable.
        key->activeLength = 100;
        auto layout = std::make_shared<Zan::Testing::TestLayout>();
        layout->sink = &fake_.calls;
        layout->SetOwner(inner);
        key->layout = layout;
        inner->keys.emplace_back(key);
        document->layers.push_back(inner);
        nested_ = new Zan::ZanFileResource();
        held_ = Zan::Testing::Held(nested_);
        nested_->info.document = document;
        // The controller gets the document both as a raw pointer and as a shared_ptr. The player
        // is then created from the controller.
        nested_->info.controller = std::make_shared<Zan::ZanController>(document.get(), document);
        nested_->info.player = nested_->info.controller->CreatePlayer(nullptr);
        Sqrat::Object table = Sqrat::Table(machine_.Vm());
        nested_->info.player->AttachToVM(machine_.Vm(), &table, false);
        nested_->info.player->BeginStage(0);
        nested_->info.player->SetRenderTarget(nested_);
        nested_->info.player->PrepareRender();

        parent_ = Layer::CreateShared();
        parent_->dst_x = 20;
        layer_ = Layer::CreateShared();
        layer_->dst_x = 100;
        layer_->dst_y = 50;
        // The parent adds 20 to the layer's x, which gives a world position of (120, 50).
        layer_->SetParent(parent_);
        layer_->SetResource(held_);
        layout_->SetOwner(layer_);
    }
    void TearDown() override
    {
        // The nested player is dropped before either layer is released.
        nested_->info.player.reset();
        layer_->ReleaseSelf();
        parent_->ReleaseSelf();
        Zan::GraphicsInstance() = previous_;
    }

    Zan::Testing::Machine machine_;
    Zan::Testing::RecordingGraphics fake_;
    Zan::IGraphics* previous_ = nullptr;
    Zan::ZanFileResource* nested_ = nullptr;
    std::shared_ptr<Zan::Resource> held_;
    std::shared_ptr<Layer> parent_;
    std::shared_ptr<Layer> layer_;
    std::shared_ptr<ZanLayout> layout_ = std::make_shared<ZanLayout>();
};

TEST_F(ZanLayoutTest, DrawsAtTheWorldPositionWhateverTheOffsetsAndGivesTheTargetBack)
{
    EXPECT_EQ(ZanLayout::ClassBinder().ClassId(), 0x656C7D9Fu);
    ASSERT_EQ(layout_->Update(), S_OK);
    fake_.calls.clear();
    // The offsets (555, 777) given to Render are expected to have no effect on where the inner
    // layer lands.
    ASSERT_EQ(layout_->Render(555, 777), S_OK);
    // The nested document's own offset is added by its player.
    EXPECT_NE(std::find(fake_.calls.begin(), fake_.calls.end(), "inner.Render(123,50)"), fake_.calls.end());
    // After drawing, the player's render target is the nested resource again.
    EXPECT_EQ(nested_->info.player->GetRenderTarget(), nested_);
}

TEST(ZanLayoutRecordTest, TheRecordIsAFlagAndAnEmptyBlock)
{
    ZanLayout layout;
    Zan::MemoryFileIO stream;
    ASSERT_TRUE(layout.Save(&stream));
    EXPECT_EQ(stream.Bytes(), ZanFixture::NestedLayoutRecord().Bytes());
    stream.Rewind();
    // Version 2 is refused, version 1 loads, and an empty stream fails because there is no flag to
    // read.
    EXPECT_FALSE(ZanLayout().Load(&stream, 2));
    stream.Rewind();
    EXPECT_TRUE(ZanLayout().Load(&stream, 1));
    Zan::MemoryFileIO empty;
    EXPECT_FALSE(ZanLayout().Load(&empty, 1));
}

TEST_F(ZanLayoutTest, HiddenLayersAndOtherResourcesDrawNothing)
{
    layer_->visible = false;
    // A hidden layer gives S_OK from both Update and Render.
    EXPECT_EQ(layout_->Update(), S_OK);
    EXPECT_EQ(layout_->Render(0, 0), S_OK);
    layer_->visible = true;
    auto* image = new Zan::ImageResource();
    std::shared_ptr<Zan::Resource> imageHeld = Zan::Testing::Held(image);
    layer_->SetResource(imageHeld);
    EXPECT_EQ(layout_->Update(), E_FAIL);
    fake_.calls.clear();
    // With an image in place of a nested document, Render fails before any graphics call is made.
    EXPECT_EQ(layout_->Render(0, 0), E_FAIL);
    EXPECT_TRUE(fake_.calls.empty());
    std::shared_ptr<Zan::LayerLayout> copy = layout_->Clone();
    // The clone fails too, since it draws from the same layer's resource.
    EXPECT_EQ(copy->Update(), E_FAIL);
}

}  // namespace
