/*
 * Tests FXEffect, the playing object built from a loaded binary, on a manager that has no device.
 * Each test writes a small effect file, loads it through the manager and creates effects from it.
 * The tests check frame stepping, rewind, finishing, colour, the binary's instance pool and the
 * limit of 64 buffers held at once. Update returns false when there is nothing to step or no
 * buffer to take, and BufferIndex is -1 while an effect holds no buffer.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "effect/manager/FX.h"
#include "effect/manager/FXBinary.h"
#include "effect/manager/FXEffect.h"
#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/data/Allocation.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/instance/Effect.h"
#include "tools/bytewriter/ScratchFolder.h"
#include "tools/fxbfile/FxbRecipes.h"

namespace Orrery {
namespace {

namespace Fxb = Fixture::Fxb;

// A synchronous manager without a device: instances come at once, vertex buffers are indices
// whose locks fail (nothing is written), which is all the effect objects' bookkeeping needs.
class FXEffectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fx_ = std::static_pointer_cast<FX>(FX::Create());
        ASSERT_TRUE(fx_->Initialize(nullptr, false));
    }
    std::shared_ptr<IFXBinary> Load(const Fxb::File& file, const std::string& name)
    {
        std::filesystem::create_directories(scratch_.Path("fxsln"));
        const std::string path = scratch_.Write("fxsln/" + name + ".fxb", Fxb::Write(file).bytes);
        return fx_->LoadBinary(path);
    }
    std::shared_ptr<FXEffect> Play(const std::shared_ptr<IFXBinary>& binary)
    {
        return std::static_pointer_cast<FXEffect>(fx_->CreateEffect(binary));
    }
    // Time is in 16.16 fixed point, so frame 4 reads 4 * 65536.
    static std::int32_t Time(FXEffect& effect) { return effect.Instance()->Slot0()->time; }

    Fixture::ScratchFolder scratch_{std::string(VIREO_BINARY_DIR) + "/test-scratch/fx-effect"};
    std::shared_ptr<FX> fx_;
};

TEST_F(FXEffectTest, UpdatesStepWholeFramesUpToTheTarget)
{
    auto binary = Load(Fxb::OneQuad(), "quad");
    ASSERT_NE(binary, nullptr);
    auto effect = Play(binary);
    ASSERT_NE(effect->Instance(), nullptr);
    // A target of 3.5 is stepped in whole frames up to 4, so the current frame becomes 4.
    effect->SetFrame(3.5f);
    EXPECT_TRUE(effect->Update());
    EXPECT_EQ(effect->CurrentFrame(), 4.0f);
    EXPECT_EQ(Time(*effect), 4 * 65536);
    effect->SetFrame(4.0f);
    // Already at frame 4, there is nothing to step: Update returns false and the time is
    // unchanged.
    EXPECT_FALSE(effect->Update());
    EXPECT_EQ(Time(*effect), 4 * 65536);
}

TEST_F(FXEffectTest, RewindResetsAndKeepsTheLastVertices)
{
    auto effect = Play(Load(Fxb::OneQuad(), "quad"));
    effect->SetFrame(2.0f);
    ASSERT_TRUE(effect->Update());
    const std::int32_t kept = effect->BufferIndex();
    ASSERT_GE(kept, 0);
    // Rewind sets the time back to 0 without stepping; the effect keeps its buffer and the
    // vertices last written.
    effect->Rewind();
    EXPECT_FALSE(effect->Update());
    EXPECT_EQ(Time(*effect), 0);
    EXPECT_EQ(effect->BufferIndex(), kept);
}

TEST_F(FXEffectTest, AFrozenEffectIsFinishedAndLetsItsBufferGo)
{
    Fxb::File file = Fxb::OneQuad();
    file.endFrame = 2;
    auto effect = Play(Load(file, "short"));
    effect->SetFrame(1.0f);
    ASSERT_TRUE(effect->Update());
    EXPECT_FALSE(effect->IsFinished());
    EXPECT_GE(effect->BufferIndex(), 0);
    // Stepping past endFrame 2 still counts as an update. It marks the effect finished and gives
    // its buffer back, and the later Draw must not need one.
    effect->SetFrame(5.0f);
    EXPECT_TRUE(effect->Update());
    EXPECT_TRUE(effect->IsFinished());
    EXPECT_EQ(effect->BufferIndex(), -1);
    effect->Draw();
}

TEST_F(FXEffectTest, TheColourReachesTheInstanceOnEveryDrawingUpdate)
{
    auto effect = Play(Load(Fxb::OneQuad(), "quad"));
    effect->SetFrame(1.0f);
    ASSERT_TRUE(effect->Update());
    // The reference stays bound to the instance's slot, so it shows what later updates write; it
    // starts as opaque white.
    const pfx::math::Vector& colour = effect->Instance()->Slot0()->instanceColour;
    EXPECT_TRUE((colour.x == 1 && colour.y == 1 && colour.z == 1 && colour.w == 1));
    // The new colour is applied on the next update that draws.
    effect->SetColor(1.0f, 0.5f, 0.25f, 0.75f);
    effect->SetFrame(2.0f);
    ASSERT_TRUE(effect->Update());
    EXPECT_EQ(colour.y, 0.5f);
    EXPECT_EQ(colour.w, 0.75f);
}

TEST_F(FXEffectTest, SetFrameWithoutAnInstanceIsIgnored)
{
    auto binary = Load(Fxb::OneQuad(), "quad");
    auto effect = FXEffect::Make();
    // Set before any instance exists, this target is dropped, so after Bind there is nothing to
    // step.
    effect->SetFrame(5.0f);
    ASSERT_TRUE(effect->Bind(binary));
    ASSERT_NE(effect->Instance(), nullptr);
    EXPECT_FALSE(effect->Update());
    EXPECT_EQ(effect->CurrentFrame(), 0.0f);
}

TEST_F(FXEffectTest, PooledInstancesComeBackReset)
{
    auto binary = Load(Fxb::OneQuad(), "quad");
    pfx::Effect* first = binary->AcquireInstance();
    ASSERT_NE(first, nullptr);
    first->Update(pfx::UpdateInfo());
    // Releasing returns the instance to the binary's pool, and the next acquire hands back the
    // same one with its time reset to 0.
    binary->ReleaseInstance(first);
    pfx::Effect* again = binary->AcquireInstance();
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->Slot0()->time, 0);
    binary->ReleaseInstance(again);
    // Emptied (as the device-lost hook does): the next one is built anew.
    const std::int64_t pooled = pfx::AllocatedBytes();
    binary->ClearPool();
    EXPECT_LT(pfx::AllocatedBytes(), pooled);
    pfx::Effect* fresh = binary->AcquireInstance();
    EXPECT_EQ(pfx::AllocatedBytes(), pooled);
    binary->ReleaseInstance(fresh);
}

TEST_F(FXEffectTest, TheSixtyFifthSteppingEffectGetsNoBuffer)
{
    auto binary = Load(Fxb::OneQuad(), "quad");
    std::vector<std::shared_ptr<FXEffect>> effects;
    for (int i = 0; i < 65; ++i) {
        effects.push_back(Play(binary));
        effects.back()->SetFrame(1.0f);
    }
    // The first 64 effects take all 64 buffers.
    for (int i = 0; i < 64; ++i) {
        EXPECT_TRUE(effects[i]->Update()) << i;
    }
    // The 65th gets no buffer: Update returns false, and its Draw must cope without one.
    EXPECT_FALSE(effects[64]->Update());
    EXPECT_EQ(effects[64]->BufferIndex(), -1);
    effects[64]->Draw();
    // Destroying one effect frees its buffer, which the 65th takes on its next update.
    effects[3].reset();
    effects[64]->SetFrame(2.0f);
    EXPECT_TRUE(effects[64]->Update());
    EXPECT_GE(effects[64]->BufferIndex(), 0);
}

}  // namespace
}  // namespace Orrery
