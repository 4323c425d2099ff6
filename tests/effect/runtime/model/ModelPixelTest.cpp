/*
 * Renders a model through a Model emitter node of an effect into a 320×240 target and reads the
 * pixels back. The fixture builds a runtime environment with a heap allocator, test vertices and
 * name tables for textures and models. It also sets a projection that maps pixels straight to clip
 * space, and clears the target to opaque black. Each test calls RegisterWhiteAndQuad before
 * creating its effect, so the names "white" and "quad" are in the tables. One test fills the
 * model's instance record by hand; the other lets the runtime step a recipe and write the record
 * itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>

#include "effect/manager/FXModelHandle.h"
#include "effect/runtime/Environment.h"
#include "effect/runtime/HandleBase.h"
#include "effect/runtime/StandardHash.h"
#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/instance/Effect.h"
#include "effect/runtime/render/EmitterFields.h"
#include "tests/effect/runtime/instance/InstanceFixture.h"
#include "tests/effect/runtime/render/RenderFixture.h"
#include "tools/fxbfile/FxbRecipes.h"
#include "tools/fxmfile/FxmRecipes.h"
#include "tools/fxruntime/RuntimeHarness.h"

namespace pfx::testing {
namespace {

class SlotTexture final : public texture::HandleBase {
public:
    explicit SlotTexture(IDirect3DTexture9* texture) : texture_(texture) {}
    // Stages above 1 all share slot 2.
    void Bind(std::int32_t stage, const DrawInfo&) override { RenderContext::Get().textureSlots[stage > 1 ? 2 : stage] = texture_; }

private:
    IDirect3DTexture9* texture_;
};

// A model drawn by a Model emitter node of an effect, under the default projection (pixels).
class ModelPixelTest : public RenderFixture {
protected:
    ModelPixelTest()
    {
        // Set in the constructor, so they are in place before RenderFixture::SetUp runs.
        width_ = 320;
        height_ = 240;
    }

    void SetUp() override
    {
        RenderFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Services not named here keep their defaults; the model table is where the name "quad" is
        // registered for the Model emitter.
        environment_.emplace(Fixture::Fx::RuntimeServices{.allocator = &allocator_,
                                                          .vertexManager = &vertices_,
                                                          .textureNames = &textureNames_,
                                                          .modelNames = &modelNames_});
        // A row-vector projection with the translation in the last row: x_clip = 2x/320 − 1 and
        // y_clip = 1 − 2y/240, so pixel (0, 0) is the top-left corner and (160, 120) the centre.
        math::Matrix::Set(info_.projectionMatrix, 2.0f / 320.0f, 0, 0, 0, 0, -2.0f / 240.0f, 0, 0, 0, 0, -0.001f, 0,
                          -1, 1, 0, 1);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    }

    void TearDown() override
    {
        // The handles are dropped before the texture they point at is released, and the
        // environment goes before the base tear-down.
        quad_.reset();
        white_.reset();
        if (texture_) {
            texture_->Release();
        }
        environment_.reset();
        RenderFixture::TearDown();
    }

    // A white texture named "white" and the quad model of the fixture generator named "quad".
    void RegisterWhiteAndQuad()
    {
        // A 2×2 texture whose four texels are opaque white, so the drawn colour is the tint alone.
        ASSERT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        texture_->LockRect(0, &locked, nullptr, 0);
        std::fill(static_cast<std::uint32_t*>(locked.pBits), static_cast<std::uint32_t*>(locked.pBits) + 4, 0xFFFFFFFFu);
        texture_->UnlockRect(0);
        white_ = std::make_unique<SlotTexture>(texture_);
        textureNames_.Add(u"white", reinterpret_cast<std::uintptr_t>(white_.get()));
        quad_ = std::make_unique<Orrery::FXModelHandle>(
            u"quad", model::ModelImage::Create(Fixture::Fxm::MakeRecipe("quad")), device_);
        // The model table stores the address converted to a model::HandleBase pointer, not the
        // derived FXModelHandle address.
        modelNames_.Add(u"quad", reinterpret_cast<std::uintptr_t>(static_cast<model::HandleBase*>(quad_.get())));
    }

    Testing::HeapAllocator allocator_;
    TestVertices vertices_;
    StandardHash textureNames_;
    StandardHash modelNames_;
    std::optional<Fixture::Fx::EnvironmentScope> environment_;
    IDirect3DTexture9* texture_ = nullptr;
    std::unique_ptr<SlotTexture> white_;
    std::unique_ptr<Orrery::FXModelHandle> quad_;
};

TEST_F(ModelPixelTest, ATexturedQuadLandsWhereItsRecordPutsItTintedByItsColour)
{
    // A white texture named "white" and the quad model, registered by name.
    ASSERT_NO_FATAL_FAILURE(RegisterWhiteAndQuad());

    Fixture::Fxb::Node emitter(Fixture::Fxb::kModel);
    emitter.size = 760;
    emitter.Visible(true).DrawKind(kDrawModel).DrawOrder(1.0f).Life(10).EmissionMode(0).BurstCount(1).BurstLength(1);
    emitter.BurstRepeat(1).String(kModelName, u"quad");
    Fixture::Fxb::File file = Fixture::Fxb::OneQuad();
    // The model emitter replaces the quad emitter of OneQuad as the root's only child.
    file.root.children.clear();
    file.root.Add(std::move(emitter));
    // The effect's model list names the quad registered above.
    file.models.push_back(u"quad");
    fxsln::Image image(Fixture::Fxb::Write(file).bytes);
    ASSERT_TRUE(image.Relocate());
    Effect* effect = Effect::Create(Environment::Get(), image.Root(), image);
    ASSERT_NE(effect, nullptr);
    SpawnSlot* slot0 = effect->Slot0();
    // One primitive for the emitter, so WriteVertices lays out a single instance record.
    slot0->counterA[0] = 1;
    // The write sets firstVertex to the record space that the test overwrites below.
    effect->WriteVertices(nullptr);
    auto* record = static_cast<std::uint8_t*>(slot0->drawTable.rows[0].records[0].firstVertex);
    ASSERT_NE(record, nullptr);
    // The 92-byte instance record: the quad (-1..1) scaled by 10 and moved to pixel (100, 60),
    // tinted (1, 0.5, 0.25, 1), no texture offset, time 0.
    const float values[23] = {10, 0, 0, 0, 0, 10, 0, 0, 0, 0, 1, 0, 100, 60, 0, 1, 1, 0.5f, 0.25f, 1, 0, 0, 0};
    std::memcpy(record, values, sizeof values);
    effect->Draw(info_);
    Effect::Delete(effect);

    const Host::RgbaImage frame = ReadBack();
    const std::uint32_t inside = frame.At(100, 60);
    // The white texture times the tint (1, 0.5, 0.25) gives 0xFFFF8040, within 2 per channel.
    EXPECT_TRUE(Host::Testing::ColorNear(inside, 0xFFFF8040u, 2)) << std::hex << inside;
    EXPECT_TRUE(Host::Testing::ColorNear(frame.At(91, 51), 0xFFFF8040u, 2)) << std::hex << frame.At(91, 51);
    // The quad spans pixels 90 to 109 in x and 50 to 69 in y, so columns 88 and 112 and row 48
    // stay black, and exactly 20×20 = 400 pixels share the centre's colour.
    EXPECT_EQ(frame.At(88, 60), 0xFF000000u);
    EXPECT_EQ(frame.At(112, 60), 0xFF000000u);
    EXPECT_EQ(frame.At(100, 48), 0xFF000000u);
    EXPECT_EQ(CountPixels(frame, frame.At(100, 60)), 400);
}

}  // namespace
}  // namespace pfx::testing

namespace pfx::testing {
namespace {

// The "model-quad" recipe stepped, written and drawn by the runtime: the record fxdump prints
// (scale 10 at (100, 60), colour (1, 0.5, 0.25, 1)) puts the 20 x 20 quad there.
TEST_F(ModelPixelTest, AModelEmitterDrawsItsModelWhereItsRecordPlacesIt)
{
    ASSERT_NO_FATAL_FAILURE(RegisterWhiteAndQuad());

    fxsln::Image image(Fixture::Fxb::MakeRecipe("model-quad"));
    ASSERT_TRUE(image.Relocate());
    Effect* effect = Effect::Create(Environment::Get(), image.Root(), image);
    ASSERT_NE(effect, nullptr);
    // Three steps with a default UpdateInfo, then the runtime writes the record using the real
    // draw info.
    for (int step = 0; step < 3; ++step) {
        effect->Update(UpdateInfo());
    }
    effect->WriteVertices(&info_);
    effect->Draw(info_);
    Effect::Delete(effect);

    const Host::RgbaImage frame = ReadBack();
    EXPECT_TRUE(Host::Testing::ColorNear(frame.At(100, 60), 0xFFFF8040u, 2)) << std::hex << frame.At(100, 60);
    EXPECT_TRUE(Host::Testing::ColorNear(frame.At(91, 51), 0xFFFF8040u, 2)) << std::hex << frame.At(91, 51);
    EXPECT_EQ(frame.At(88, 60), 0xFF000000u);
    EXPECT_EQ(frame.At(112, 60), 0xFF000000u);
    EXPECT_EQ(CountPixels(frame, frame.At(100, 60)), 400);
}

}  // namespace
}  // namespace pfx::testing
