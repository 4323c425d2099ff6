#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "effect/manager/FX.h"
#include "effect/manager/IFXBinary.h"
#include "effect/manager/IFXEffect.h"
#include "tests/platform/graphics/GraphicsFixture.h"
#include "tools/bytewriter/ScratchFolder.h"
#include "tools/fxbfile/FxbRecipes.h"

// The game thread owns effects: whoever lets the last one go ends it there and then, with the
// binary and the manager it held, even while the loader thread is stepping it.
namespace Orrery {
namespace {

namespace Fxb = Fixture::Fxb;

template <class Condition>
bool WaitFor(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void SpinFor(std::chrono::microseconds span)
{
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
    }
}

class FXOwnershipTest : public GX4::Testing::GraphicsFixture {
protected:
    // A manager on the graphics, playing count effects of one binary; the effects hold the only
    // references to the binary and, through it, to the manager.
    std::vector<std::shared_ptr<IFXEffect>> Play(std::weak_ptr<FX>& manager, int count)
    {
        auto fx = std::static_pointer_cast<FX>(FX::Create());
        EXPECT_TRUE(fx->Initialize(graphics_, true));
        std::filesystem::create_directories(scratch_.Path("fxsln"));
        const std::string path = scratch_.Write("fxsln/sparks.fxb", Fxb::Write(Fxb::Particles(false)).bytes);
        std::shared_ptr<IFXBinary> binary = fx->LoadBinary(path);
        EXPECT_NE(binary, nullptr);
        std::vector<std::shared_ptr<IFXEffect>> effects;
        for (int i = 0; binary && i < count; ++i) {
            effects.push_back(fx->CreateEffect(binary));
        }
        manager = fx;
        return effects;
    }

    Fixture::ScratchFolder scratch_{std::string(VIREO_BINARY_DIR) + "/test-scratch/fx-ownership"};
};

// Each round lets every effect go at a different moment of a loader pass that steps them many
// frames; the manager must have ended by the time the last effect is let go, on this thread.
TEST_F(FXOwnershipTest, EffectsLetGoWhileTheLoaderStepsThemEndOnTheReleasingThread)
{
    constexpr int kRounds = 24;
    constexpr int kEffects = 32;
    std::mt19937 random(68);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        std::weak_ptr<FX> manager;
        std::vector<std::shared_ptr<IFXEffect>> effects = Play(manager, kEffects);
        ASSERT_EQ(effects.size(), static_cast<std::size_t>(kEffects));
        FX* fx = manager.lock().get();
        ASSERT_TRUE(WaitFor([&] { return fx->LiveEffectCount() == kEffects; }));
        // Far ahead, so that the next pass spends a while in each effect; let go within it.
        for (const std::shared_ptr<IFXEffect>& effect : effects) {
            effect->SetFrame(20000.0f);
        }
        const std::uint64_t cycles = fx->LoaderCycles();
        ASSERT_TRUE(WaitFor([&] { return fx->LoaderCycles() > cycles; }));
        SpinFor(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 2000)(random)));
        effects.clear();
        EXPECT_TRUE(manager.expired());
    }
}

// Effects come and go, are moved and drawn on this thread while the loader makes their
// instances and steps them; the loader never holds one, so at the end nothing is left.
TEST_F(FXOwnershipTest, EffectsComeAndGoWhileTheLoaderWorks)
{
    std::weak_ptr<FX> manager;
    std::vector<std::shared_ptr<IFXEffect>> effects = Play(manager, 16);
    ASSERT_FALSE(effects.empty());
    IFX* fx = manager.lock().get();
    std::shared_ptr<IFXBinary> binary = manager.lock()->LoadBinary(scratch_.Path("fxsln/sparks.fxb"));
    ASSERT_NE(binary, nullptr);
    std::mt19937 random(6801);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    float frame = 0.0f;
    while (std::chrono::steady_clock::now() < until) {
        frame += 1.0f;
        for (const std::shared_ptr<IFXEffect>& effect : effects) {
            effect->SetFrame(frame);
            effect->SetColor(1, 1, 1, 1);
            effect->Draw();
            effect->IsFinished();
        }
        const std::size_t victim = std::uniform_int_distribution<std::size_t>(0, effects.size() - 1)(random);
        switch (random() % 4) {
        case 0:
            effects[victim]->Stop();
            break;
        case 1:
            effects[victim]->Rewind();
            break;
        default:
            effects[victim] = fx->CreateEffect(binary);
            break;
        }
        fx->WakeLoader();
        SpinFor(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 500)(random)));
    }
    effects.clear();
    binary.reset();
    EXPECT_TRUE(manager.expired());
}

}  // namespace
}  // namespace Orrery
