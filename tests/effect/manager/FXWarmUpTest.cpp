#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "WaitFor.h"
#include "effect/manager/FX.h"
#include "effect/manager/FXEffect.h"
#include "effect/manager/IFXBinary.h"
#include "effect/runtime/instance/Effect.h"
#include "tests/platform/graphics/GraphicsFixture.h"
#include "tests/support/MachinePace.h"
#include "tests/support/TimingFactor.h"
#include "tools/bytewriter/ScratchFolder.h"
#include "tools/fxbfile/FxbRecipes.h"

namespace Orrery {
namespace {

namespace Fxb = Fixture::Fxb;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using Testing::WaitFor;

// Twenty effects of a binary whose warm-up runs the most steps an instance runs, 100 quads a
// step: one build takes seconds, twenty of them a minute or more. The loader is inside the first
// build when the test acts; neither letting the effects go nor stopping the loader may wait for
// the builds.
class FXWarmUpTest : public GX4::Testing::GraphicsFixture {
protected:
    static constexpr int kEffects = 20;
    // Far below one build, though stretched for the sanitizer builds.
    static constexpr auto kPrompt = 1000ms;

    void SetUp() override
    {
        GraphicsFixture::SetUp();
        fx_ = std::static_pointer_cast<FX>(FX::Create());
        ASSERT_TRUE(fx_->Initialize(graphics_, true));
        binary_ = Load("long", Fxb::LongWarmUp(pfx::Effect::kMaxWarmUpSteps));
        ASSERT_NE(binary_, nullptr);
    }
    std::shared_ptr<IFXBinary> Load(const std::string& name, const Fxb::File& file)
    {
        std::filesystem::create_directories(scratch_.Path("fxsln"));
        return fx_->LoadBinary(scratch_.Write("fxsln/" + name + ".fxb", Fxb::Write(file).bytes));
    }
    void TearDown() override
    {
        effects_.clear();
        binary_.reset();
        fx_.reset();
        GraphicsFixture::TearDown();
    }

    // Plays the effects and waits until a loader pass has taken their requests: it is building
    // the first one.
    void PlayAndWaitForTheBuilds()
    {
        for (int i = 0; i < kEffects; ++i) {
            effects_.push_back(std::static_pointer_cast<FXEffect>(fx_->CreateEffect(binary_)));
        }
        const std::uint64_t cycles = fx_->LoaderCycles();
        ASSERT_TRUE(WaitFor([&] { return fx_->LoaderCycles() > cycles; }));
        std::this_thread::sleep_for(50ms);
        for (const std::shared_ptr<FXEffect>& effect : effects_) {
            ASSERT_EQ(effect->Instance(), nullptr) << "a build ended within 50 ms: the warm-up is too short";
        }
    }

    Fixture::ScratchFolder scratch_{std::string(VIREO_BINARY_DIR) + "/test-scratch/fx-warm-up"};
    std::shared_ptr<FX> fx_;
    std::shared_ptr<IFXBinary> binary_;
    std::vector<std::shared_ptr<FXEffect>> effects_;
};

TEST_F(FXWarmUpTest, LettingEffectsGoDoesNotWaitForTheirWarmUps)
{
    PlayAndWaitForTheBuilds();
    TestSupport::PacedLimit paced;
    const auto start = Clock::now();
    effects_.clear();
    const auto took = Clock::now() - start;
    EXPECT_LT(took, paced.Limit(0ms, kPrompt))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";

    // The loader goes on: an effect played now gets its instance.
    std::shared_ptr<IFXBinary> quick = Load("quick", Fxb::OneQuad());
    ASSERT_NE(quick, nullptr);
    auto effect = std::static_pointer_cast<FXEffect>(fx_->CreateEffect(quick));
    EXPECT_TRUE(WaitFor([&] { return effect->Instance() != nullptr; }));
}

// What leaving the program does first: the manager's loader stops with the builds pending.
TEST_F(FXWarmUpTest, StoppingTheLoaderDoesNotWaitForPendingWarmUps)
{
    PlayAndWaitForTheBuilds();
    TestSupport::PacedLimit paced;
    const auto start = Clock::now();
    fx_->StopLoaderForTesting();
    const auto took = Clock::now() - start;
    EXPECT_LT(took, paced.Limit(0ms, kPrompt))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_FALSE(fx_->LoaderRunning());
    const auto released = Clock::now();
    effects_.clear();
    EXPECT_LT(Clock::now() - released, paced.Limit(0ms, kPrompt));
}

// Effects whose warm-ups take a few milliseconds are played, rewound (a reset runs the warm-up
// again), moved and let go at random moments while the loader builds and steps them, so that
// builds and rewinds are called off at every point of their warm-ups. Nothing is left at the end.
TEST_F(FXWarmUpTest, EffectsComeAndGoAtRandomMomentsOfTheirWarmUps)
{
    binary_ = Load("medium", Fxb::LongWarmUp(60));
    ASSERT_NE(binary_, nullptr);
    std::vector<std::shared_ptr<IFXEffect>> effects;
    for (int i = 0; i < 8; ++i) {
        effects.push_back(fx_->CreateEffect(binary_));
    }
    std::mt19937 random(8504);
    const auto until = Clock::now() + 1500ms;
    float frame = 0.0f;
    while (Clock::now() < until) {
        frame += 1.0f;
        for (const std::shared_ptr<IFXEffect>& effect : effects) {
            effect->SetFrame(frame);
            effect->Draw();
            effect->IsFinished();
        }
        const std::size_t victim = std::uniform_int_distribution<std::size_t>(0, effects.size() - 1)(random);
        switch (random() % 3) {
        case 0:
            effects[victim]->Rewind();
            break;
        default:
            effects[victim] = fx_->CreateEffect(binary_);
            break;
        }
        fx_->WakeLoader();
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
    }
    effects.clear();
    std::weak_ptr<FX> manager = fx_;
    binary_.reset();
    fx_.reset();
    EXPECT_TRUE(manager.expired());
}

}  // namespace
}  // namespace Orrery
