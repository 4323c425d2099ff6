/*
 * Tests SpriteLayout against a RecordingGraphics installed as the global graphics instance, with a
 * layer at (30, 40) that holds an image whose source is 200 x 100 inside a 256 x 128 texture. Each
 * test first ties the layout to the layer with SetOwner, then calls Update before Render, and
 * reads back the recorded draws, render and sampler states, or script-visible values. The tests
 * cover the saved record, the one-time setting of cor_x/cos_x and cor_y/cos_y, how alpha and
 * colour are packed into each vertex, which states Render puts back, how a resource change is
 * handled, and the script bindings.
 */
#include "zan/view/SpriteLayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/zan/support/PlayerTestKit.h"
#include "support/zan/RecordingGraphics.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/document/KeyFrame.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/resource/ImageResource.h"
#include "zan/core/document/Layer.h"

namespace {

using Zan::Layer;
using Zan::SpriteLayout;
using Zan::Testing::FakeTexture;
using Zan::Testing::Machine;
using Zan::Testing::RecordingGraphics;

// A layer at (30, 40) with an image of a 200 x 100 source and a sprite layout it owns.
class SpriteLayoutTest : public ::testing::Test {
protected:
    // Saves the global graphics instance so TearDown can put it back, and points it at fake_. The
    // texture is deliberately larger than the source size, so a centre of (100, 50) can only have
    // come from src_width/src_height and not from the texture.
    void SetUp() override
    {
        previous_ = Zan::GraphicsInstance();
        Zan::GraphicsInstance() = &fake_;
        image_ = new Zan::ImageResource();
        held_ = Zan::Testing::Held(image_);
        image_->texture = FakeTexture::Handle(256, 128);
        image_->src_width = 200;
        image_->src_height = 100;
        layer_ = Layer::CreateShared();
        layer_->dst_x = 30;
        layer_->dst_y = 40;
        layer_->SetResource(held_);
        layout_ = std::make_shared<SpriteLayout>();
    }
    void TearDown() override
    {
        // The layer is released before the graphics instance is restored.
        layer_->ReleaseSelf();
        Zan::GraphicsInstance() = previous_;
    }

    // Reads the uint32 at byte offset 16 of the last recorded draw, which these tests treat as the
    // diffuse colour. With no draws it records a failure and returns 0 rather than reading an
    // empty list.
    std::uint32_t Diffuse()
    {
        EXPECT_FALSE(fake_.draws.empty());
        return fake_.draws.empty() ? 0 : fake_.Read<std::uint32_t>(fake_.draws.back(), 16);
    }

    RecordingGraphics fake_;
    Zan::IGraphics* previous_ = nullptr;
    Zan::ImageResource* image_ = nullptr;
    std::shared_ptr<Zan::Resource> held_;
    std::shared_ptr<Layer> layer_;
    std::shared_ptr<SpriteLayout> layout_;
};

TEST_F(SpriteLayoutTest, ClassIdAndDefaultRecordMatchTheWriter)
{
    EXPECT_EQ(SpriteLayout::ClassBinder().ClassId(), 0xBCD50C74u);
    Zan::MemoryFileIO stream;
    ASSERT_TRUE(layout_->Save(&stream));
    EXPECT_EQ(stream.Bytes(), ZanFixture::SpriteLayoutRecord().Bytes());
    SpriteLayout loaded;
    stream.Rewind();
    loaded.roll_z = 9;
    // A version-2 load is refused and roll_z keeps 9. The next Load succeeds on the same stream
    // without another Rewind, so the refused load does not leave the stream unreadable.
    EXPECT_FALSE(loaded.Load(&stream, 2));
    EXPECT_EQ(loaded.roll_z, 9.0f);
    EXPECT_TRUE(loaded.Load(&stream, 1));
    EXPECT_EQ(loaded.roll_z, 0.0f);
    EXPECT_EQ(loaded.colorB, 255);
}

TEST_F(SpriteLayoutTest, TheFirstPictureCentresOnceAndLoadedCentresStay)
{
    // The first SetOwner with a loaded texture sets both centres to half the source size: 200 / 2
    // = 100 and 100 / 2 = 50.
    layout_->SetOwner(layer_);
    EXPECT_EQ(layout_->cor_x, 100.0f);
    EXPECT_EQ(layout_->cos_x, 100.0f);
    EXPECT_EQ(layout_->cor_y, 50.0f);
    EXPECT_EQ(layout_->cos_y, 50.0f);
    image_->texture = FakeTexture::Handle(64, 64);
    image_->src_width = 64;
    // After a new texture and src_width = 64, Update leaves cor_x at 100, so the centre is not
    // recomputed from the new picture.
    ASSERT_EQ(layout_->Update(), S_OK);
    EXPECT_EQ(layout_->cor_x, 100.0f);

    Zan::MemoryFileIO stream;
    ZanFixture::Record record = ZanFixture::SpriteLayoutRecord();
    // A writer record whose only change is cor_x = 7. Once it is loaded, SetOwner keeps that 7
    // instead of centring.
    record.Set(ZanFixture::Float("cor_x", 7));
    const auto bytes = record.Bytes();
    Zan::MemoryFileIO input(bytes);
    auto loaded = std::make_shared<SpriteLayout>();
    ASSERT_TRUE(loaded->Load(&input, 1));
    loaded->SetOwner(layer_);
    EXPECT_EQ(loaded->cor_x, 7.0f);
}

TEST_F(SpriteLayoutTest, TheDocumentsBasePathUpdatesItsSpriteLayouts)
{
    // With no texture at SetOwner, cor_x stays 0. The centring waits until a picture exists.
    image_->texture = Zan::TextureHandle();
    layout_->SetOwner(layer_);
    EXPECT_EQ(layout_->cor_x, 0.0f);
    image_->texture = FakeTexture::Handle(256, 128);
    {
        Zan::ZanData document;
        document.resources.push_back(held_);
        auto* key = new Zan::KeyFrame();
        key->layout = layout_;
        layer_->keys.emplace_back(key);
        document.layers.push_back(layer_);
        // The image names no file, so the resource step fails; the layouts are updated all the same.
        EXPECT_FALSE(document.SetBasePath("pictures", false));
        // The document's SetBasePath reached this layout through layer_->keys and centred it from
        // the restored 256 x 128 texture with its 200 x 100 source.
        EXPECT_EQ(layout_->cor_x, 100.0f);
        EXPECT_EQ(layout_->cor_y, 50.0f);
        EXPECT_EQ(layout_->Render(0, 0), S_OK);
        layer_->keys.clear();
    }
    // layer_ is replaced, so TearDown releases a fresh layer and not the one the destroyed
    // document held.
    layer_ = Layer::CreateShared();
}

TEST_F(SpriteLayoutTest, OpacityAndColourBytes)
{
    layout_->SetOwner(layer_);
    struct Case {
        float alpha;
        int red;
        std::uint32_t diffuse;
    };
    const std::vector<Case> cases = {
        {1.0f, 255, 0xFFFFFFFFu}, {0.5f, 255, 0x7FFFFFFFu}, {-1.0f, 255, 0x00FFFFFFu}, {2.0f, 300, 0xFF2CFFFFu}};
    for (const Case& c : cases) {
        layout_->alpha = c.alpha;
        layout_->colorR = c.red;
        ASSERT_EQ(layout_->Update(), S_OK);
        ASSERT_EQ(layout_->Render(0, 0), S_OK);
        EXPECT_EQ(Diffuse(), c.diffuse) << c.alpha;
    }
}

TEST_F(SpriteLayoutTest, RenderRestoresBlendAndFiltersAndLeavesDepthOff)
{
    layout_->SetOwner(layer_);
    layout_->textureFilter = 2;
    fake_.renderStates[D3DRS_SRCBLEND] = 11;
    fake_.renderStates[D3DRS_DESTBLEND] = 12;
    fake_.renderStates[D3DRS_BLENDOP] = 13;
    fake_.renderStates[D3DRS_ALPHABLENDENABLE] = 0;
    fake_.renderStates[D3DRS_ZENABLE] = 1;
    fake_.samplerStates[{0, D3DSAMP_MAGFILTER}] = 3;
    fake_.samplerStates[{0, D3DSAMP_MINFILTER}] = 3;
    fake_.samplerStates[{0, D3DSAMP_MIPFILTER}] = 0;
    ASSERT_EQ(layout_->Update(), S_OK);
    fake_.calls.clear();
    ASSERT_EQ(layout_->Render(5, 6), S_OK);
    // Render set a sampler-0 state while drawing, and the recorded call string shows that.
    EXPECT_NE(std::find(fake_.calls.begin(), fake_.calls.end(), "SetSamplerState(0,5,1)"), fake_.calls.end());
    EXPECT_EQ(fake_.renderStates[D3DRS_SRCBLEND], 11u);
    EXPECT_EQ(fake_.renderStates[D3DRS_DESTBLEND], 12u);
    EXPECT_EQ(fake_.renderStates[D3DRS_BLENDOP], 13u);
    EXPECT_EQ(fake_.renderStates[D3DRS_ALPHABLENDENABLE], 0u);
    // Blend states and filters come back to the values set before Render, but ZENABLE is left at 0
    // and not restored to 1.
    EXPECT_EQ(fake_.renderStates[D3DRS_ZENABLE], 0u);
    EXPECT_EQ((fake_.samplerStates[{0, D3DSAMP_MAGFILTER}]), 3u);
    EXPECT_EQ((fake_.samplerStates[{0, D3DSAMP_MIPFILTER}]), 0u);
    EXPECT_EQ(fake_.blendMode, 1);
    // The quad sits at the layer's position moved by (5, 6).
    EXPECT_EQ(fake_.Read<float>(fake_.draws.back(), 0), 30.0f + 5.0f - 0.5f);
    EXPECT_EQ(fake_.Read<float>(fake_.draws.back(), 4), 40.0f + 6.0f - 0.5f);
}

TEST_F(SpriteLayoutTest, ANewResourceFailsRenderUntilUpdateAndHiddenLayersDoNothing)
{
    layout_->SetOwner(layer_);
    ASSERT_EQ(layout_->Update(), S_OK);
    auto* other = new Zan::ImageResource();
    std::shared_ptr<Zan::Resource> otherHeld = Zan::Testing::Held(other);
    other->texture = FakeTexture::Handle(32, 32);
    layer_->SetResource(otherHeld);
    // Once the layer holds another resource, Render fails until Update has run against it.
    EXPECT_EQ(layout_->Render(0, 0), E_FAIL);
    EXPECT_EQ(layout_->Update(), S_OK);
    EXPECT_EQ(layout_->Render(0, 0), S_OK);
    layer_->visible = false;
    fake_.draws.clear();
    EXPECT_EQ(layout_->Update(), S_OK);
    // A hidden layer makes Update and Render succeed without drawing.
    EXPECT_EQ(layout_->Render(0, 0), S_OK);
    EXPECT_TRUE(fake_.draws.empty());
    layer_->resource.reset();
    layer_->visible = true;
    // With no resource at all, Update fails.
    EXPECT_EQ(layout_->Update(), E_FAIL);
}

TEST_F(SpriteLayoutTest, ScriptsClampColoursAndReachValuesThroughTheLayer)
{
    Machine machine;
    layer_->stName = "pic";
    auto* key = new Zan::KeyFrame();
    key->layout = layout_;
    layer_->keys.emplace_back(key);
    layout_->SetOwner(layer_);
    ASSERT_EQ(layer_->BindToScript(Sqrat::RootTable(machine.Vm())), S_OK);
    // Before the layout binds itself, the layer's script object has no roll_x.
    EXPECT_EQ(machine.Run("assert(pic.roll_x == null);"), "");
    ASSERT_EQ(layout_->BindToScript(), S_OK);
    // Selecting frame 0 makes this key's layout the one that pic.layout and pic.roll_x reach.
    layer_->SelectKeyForFrame(0, {});
    EXPECT_EQ(machine.Run("pic.layout.colorR = 300; pic.layout.colorG = -5; pic.roll_x = 45.0;"
                          "assert(pic.layout.roll_x == 45.0); assert(pic.width == 200.0 && pic.height == 100.0);"),
              "");
    // Colours written from script are clamped (300 to 255, -5 to 0), unlike the direct field write
    // in OpacityAndColourBytes.
    EXPECT_EQ(layout_->colorR, 255);
    EXPECT_EQ(layout_->colorG, 0);
    EXPECT_EQ(layout_->roll_x, 45.0f);
    EXPECT_EQ(machine.Run("held <- pic.layout;"), "");
    layer_->keys.clear();  // the layout goes with its key
    layout_.reset();
    // With the key and the last shared_ptr gone, the layer's roll_x is nullptr. A script that
    // still holds the old layout object gets an error instead of reading it.
    EXPECT_EQ(layer_->roll_x, nullptr);
    EXPECT_EQ(machine.Run("held.roll_x;"), "this function isn't static");
}

}  // namespace
