#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <set>
#include <thread>
#include <vector>

#include "CountingEffect.h"
#include "effect/manager/FX.h"
#include "effect/manager/FXAllocator.h"
#include "effect/manager/IFXBinary.h"
#include "effect/runtime/Environment.h"
#include "effect/runtime/VertexManagerInterface.h"
#include "effect/runtime/render/RenderContext.h"
#include "host/d3d9/D3D9TestHooks.h"
#include "platform/graphics/RestoreCallback.h"
#include "tests/platform/graphics/GraphicsFixture.h"
#include "tools/bytewriter/ScratchFolder.h"
#include "tools/fxbfile/FxbRecipes.h"

namespace Orrery {
namespace {

using Testing::CountingEffect;
namespace Fxb = Fixture::Fxb;

// Waits for a condition the loader thread makes true; the machine may be busy, so generously.
template <class Condition>
bool WaitFor(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class FXTest : public GX4::Testing::GraphicsFixture {
protected:
    void SetUp() override
    {
        GraphicsFixture::SetUp();
        fx_ = std::static_pointer_cast<FX>(FX::Create());
        ASSERT_TRUE(fx_->Initialize(graphics_, true));
    }
    void TearDown() override
    {
        fx_.reset();
        GraphicsFixture::TearDown();
    }

    std::shared_ptr<FX> fx_;
};

TEST_F(FXTest, InitializeInstallsTheRuntimeAndStartsTheLoader)
{
    const pfx::Environment& environment = pfx::Environment::Get();
    EXPECT_TRUE(environment.initialised);
    EXPECT_EQ(environment.countScale, 1.0f);
    EXPECT_EQ(environment.frameRate, 60.0f);
    ASSERT_NE(environment.vertexManager, nullptr);
    EXPECT_EQ(environment.vertexManager->GetBufferCount(), 64);
    EXPECT_NE(environment.textureNames, nullptr);
    EXPECT_NE(environment.modelNames, nullptr);
    EXPECT_NE(environment.effectNames, nullptr);
    EXPECT_NE(environment.allocator, nullptr);
    EXPECT_TRUE(pfx::RenderContext::Get().deviceObjects);
    EXPECT_TRUE(fx_->LoaderRunning());
    for (std::int32_t i = 0; i < 64; ++i) {
        EXPECT_NE(fx_->Vertex().Buffer(i), nullptr) << i;
    }
    EXPECT_EQ(fx_->GetDrawInfo().device, Device());

    fx_->Finalize();
    EXPECT_FALSE(environment.initialised);
    EXPECT_EQ(environment.vertexManager, nullptr);
    EXPECT_EQ(environment.textureNames, nullptr);
    EXPECT_FALSE(pfx::RenderContext::Get().deviceObjects);
    EXPECT_FALSE(fx_->LoaderRunning());
}

TEST_F(FXTest, TheDefaultProjectionMapsPixelsToTheScreen)
{
    const pfx::math::Matrix& projection = fx_->GetDrawInfo().projectionMatrix;
    struct Case {
        float x, y, expectedX, expectedY;
    };
    const Case cases[] = {{640, 360, 0, 0}, {0, 0, -1, 1}, {1280, 720, 1, -1}, {320, 540, -0.5f, -0.5f}};
    for (const Case& c : cases) {
        const float clipX = c.x * projection.At(0, 0) + c.y * projection.At(1, 0) + projection.At(3, 0);
        const float clipY = c.x * projection.At(0, 1) + c.y * projection.At(1, 1) + projection.At(3, 1);
        EXPECT_NEAR(clipX, c.expectedX, 1e-6f) << c.x << ", " << c.y;
        EXPECT_NEAR(clipY, c.expectedY, 1e-6f) << c.x << ", " << c.y;
    }
    EXPECT_EQ(projection.At(2, 2), -0.001f);
    EXPECT_EQ(projection.At(3, 3), 1.0f);
}

TEST_F(FXTest, SetViewMatrixMakesTheCameraMatrixTheIdentity)
{
    pfx::DrawInfo& info = fx_->GetDrawInfo();
    info.cameraMatrix.m[5] = 9.0f;
    const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
    fx_->SetViewMatrix(view);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(info.viewMatrix.m[i], view[i]) << i;
        EXPECT_EQ(info.cameraMatrix.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    }
    const float projection[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    fx_->SetProjectionMatrix(projection);
    EXPECT_EQ(info.projectionMatrix.m[0], 2.0f);
}

// The first 64 buffers come in order; when every one is taken the pool grows in steps up to
// its limit, handing each index out once, and says once on standard error that it is full.
TEST_F(FXTest, BuffersAreHandedOutOnceAndThePoolGrowsToItsLimit)
{
    const std::int32_t limit = fx_->BufferLimit();
    ASSERT_GE(limit, FX::kBufferCount);
    ASSERT_LE(limit, FX::kMaxBufferCount);
    std::vector<std::int32_t> order;
    std::set<std::int32_t> taken;
    fx_->StopLoaderForTesting();
    testing::internal::CaptureStderr();
    for (std::int32_t i = 0; i < limit; ++i) {
        const std::int32_t index = fx_->AcquireVertexBuffer();
        order.push_back(index);
        taken.insert(index);
    }
    EXPECT_EQ(fx_->AcquireVertexBuffer(), -1);
    EXPECT_EQ(fx_->AcquireVertexBuffer(), -1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(taken.size(), static_cast<std::size_t>(limit));
    EXPECT_EQ(*taken.begin(), 0);
    EXPECT_EQ(*taken.rbegin(), limit - 1);
    for (std::int32_t i = 0; i < FX::kBufferCount; ++i) {
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
    EXPECT_EQ(fx_->BufferCount(), limit);
    for (std::int32_t i = 0; i < limit; ++i) {
        EXPECT_NE(fx_->Vertex().Buffer(i), nullptr) << i;
    }
    const std::string message = "effects: all " + std::to_string(limit) + " vertex buffers are in use";
    EXPECT_NE(said.find(message), std::string::npos) << said;
    EXPECT_EQ(said.find(message), said.rfind(message)) << said;

    fx_->ReleaseVertexBuffer(-1);
    fx_->ReleaseVertexBuffer(limit);
    EXPECT_EQ(fx_->AcquireVertexBuffer(), -1);
    fx_->ReleaseVertexBuffer(17);
    EXPECT_EQ(fx_->AcquireVertexBuffer(), 17);
    fx_->ReleaseVertexBuffer(limit - 1);
    EXPECT_EQ(fx_->AcquireVertexBuffer(), limit - 1);
}

// Threads taking and giving back buffers while the pool grows: no index is held twice at once,
// every index handed out has its buffer, and the pool never passes its limit.
TEST_F(FXTest, ThreadsTakingBuffersWhileThePoolGrowsNeverShareOne)
{
    fx_->StopLoaderForTesting();
    constexpr int kThreads = 4;
    constexpr int kHeldEach = 100;
    constexpr int kRounds = 20;
    const std::int32_t limit = fx_->BufferLimit();
    std::vector<std::atomic<int>> holders(static_cast<std::size_t>(limit));
    std::atomic<int> shared{0};
    std::atomic<int> missing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                std::vector<std::int32_t> held;
                for (int i = 0; i < kHeldEach; ++i) {
                    const std::int32_t index = fx_->AcquireVertexBuffer();
                    if (index < 0) {
                        break;
                    }
                    if (holders[static_cast<std::size_t>(index)].fetch_add(1) != 0) {
                        ++shared;
                    }
                    if (fx_->Vertex().Buffer(index) == nullptr) {
                        ++missing;
                    }
                    held.push_back(index);
                }
                for (const std::int32_t index : held) {
                    holders[static_cast<std::size_t>(index)].fetch_sub(1);
                    fx_->ReleaseVertexBuffer(index);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(shared.load(), 0);
    EXPECT_EQ(missing.load(), 0);
    EXPECT_LE(fx_->BufferCount(), limit);
    EXPECT_GE(fx_->BufferCount(), std::min(limit, kHeldEach));
}

// A buffer added to the pool writes and draws through the draw-table row of its index modulo
// the first count, the rows an instance keeps.
TEST_F(FXTest, AddedBuffersShareTheRowsOfTheFirstOnes)
{
    fx_->StopLoaderForTesting();
    for (std::int32_t i = 0; i < FX::kBufferCount; ++i) {
        ASSERT_EQ(fx_->AcquireVertexBuffer(), i);
    }
    const std::int32_t added = fx_->AcquireVertexBuffer();
    ASSERT_EQ(added, FX::kBufferCount);
    EXPECT_EQ(fx_->Vertex().GetBufferCount(), FX::kBufferCount);
    ASSERT_TRUE(fx_->LockVertexBuffer(added));
    EXPECT_EQ(fx_->Vertex().GetWriteBufferIndex(), 0);
    pfx::VertexRequest request;
    request.byteCount = 64;
    EXPECT_NE(fx_->Vertex().Allocate(request), nullptr);
    fx_->UnlockVertexBuffer();
    fx_->SetDrawVertexBuffer(added);
    EXPECT_EQ(fx_->Vertex().GetDrawBufferIndex(), 0);
}

TEST_F(FXTest, LockedBuffersTakeAllocations)
{
    const std::int32_t index = fx_->AcquireVertexBuffer();
    ASSERT_TRUE(fx_->LockVertexBuffer(index));
    pfx::VertexRequest request;
    request.byteCount = 64;
    EXPECT_NE(fx_->Vertex().Allocate(request), nullptr);
    EXPECT_EQ(fx_->Vertex().GetWriteBufferIndex(), index);
    fx_->UnlockVertexBuffer();
    fx_->SetDrawVertexBuffer(index);
    EXPECT_EQ(fx_->Vertex().GetDrawBufferIndex(), index);
}

TEST_F(FXTest, ARequestGetsItsInstanceWithinTwoLoaderCycles)
{
    auto effect = std::make_shared<CountingEffect>();
    std::atomic<std::uint64_t> cycleAtCreation{0};
    effect->onCreate = [&] { cycleAtCreation = fx_->LoaderCycles(); };
    const std::uint64_t requested = fx_->LoaderCycles();
    fx_->RequestLoad(effect);
    ASSERT_TRUE(WaitFor([&] { return effect->instances == 1; }));
    EXPECT_LE(cycleAtCreation - requested, 2u);
    ASSERT_TRUE(WaitFor([&] { return effect->updates >= 2; }));
    EXPECT_EQ(effect->instances, 1);
}

TEST_F(FXTest, EffectsWithoutInstanceOrAliveLeaveTheLiveList)
{
    auto kept = std::make_shared<CountingEffect>();
    auto dropped = std::make_shared<CountingEffect>();
    auto refused = std::make_shared<CountingEffect>();
    refused->giveInstance = false;
    fx_->RequestLoad(kept);
    fx_->RequestLoad(dropped);
    fx_->RequestLoad(refused);
    ASSERT_TRUE(WaitFor([&] { return fx_->LiveEffectCount() == 2; }));
    EXPECT_EQ(refused->updates, 0);
    dropped.reset();
    ASSERT_TRUE(WaitFor([&] { return fx_->LiveEffectCount() == 1; }));
    const int updates = kept->updates;
    ASSERT_TRUE(WaitFor([&] { return kept->updates > updates; }));
}

TEST_F(FXTest, ADeviceResetTellsLiveEffectsAndKeepsPendingRequests)
{
    auto first = std::make_shared<CountingEffect>();
    auto second = std::make_shared<CountingEffect>();
    fx_->RequestLoad(first);
    fx_->RequestLoad(second);
    ASSERT_TRUE(WaitFor([&] { return fx_->LiveEffectCount() == 2; }));

    // Registered after the manager, so called after its lost hook: the loader is stopped.
    auto late = std::make_shared<CountingEffect>();
    bool loaderStoppedInLoss = false;
    auto hook = graphics_->CreateRestoreCallback(
        [&] {
            loaderStoppedInLoss = !fx_->LoaderRunning();
            fx_->RequestLoad(late);
        },
        nullptr);
    const std::int32_t held = fx_->AcquireVertexBuffer();
    Host::D3D9TestHooks::ForceDeviceLoss(Device(), 0);
    // The reset fails while any of the 64 default-pool buffers lives.
    ASSERT_TRUE(graphics_->ApplyPresentParameters());
    EXPECT_TRUE(loaderStoppedInLoss);
    EXPECT_EQ(first->Events(), (std::vector<std::string>{"lost", "reset"}));
    EXPECT_EQ(second->Events(), (std::vector<std::string>{"lost", "reset"}));
    EXPECT_TRUE(late->Events().empty());
    ASSERT_TRUE(WaitFor([&] { return late->instances == 1 && late->updates > 0; }));
    EXPECT_TRUE(fx_->LoaderRunning());
    for (std::int32_t i = 0; i < 64; ++i) {
        EXPECT_NE(fx_->Vertex().Buffer(i), nullptr) << i;
    }
    // Indices held across the reset stay valid.
    EXPECT_TRUE(fx_->LockVertexBuffer(held));
    fx_->UnlockVertexBuffer();
}

void SpinFor(std::chrono::microseconds span)
{
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
    }
}

// The game thread owns effects: whoever lets the last one go ends it there and then, with the
// binary and the manager it held, even while the loader thread is stepping it.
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

// A manager finalized while its effects play, before the last effect or binary is let go (as when
// a shutdown ends the manager before the scripts' objects): whichever lets the instances go last,
// the effects or the binary whose pool took them back, every block they took goes back.
TEST_F(FXOwnershipTest, InstancesEndedAfterTheirManagerFinalizedGiveTheirMemoryBack)
{
    struct Case {
        const char* name;
        bool effectsGoBeforeFinalize;  // their instances wait in the binary's pool
    };
    const Case cases[] = {{"effects let go after", false}, {"pooled in the binary", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t blocksBefore = FXAllocator::Process().LiveBlocks();
        std::weak_ptr<FX> manager;
        std::vector<std::shared_ptr<IFXEffect>> effects = Play(manager, 4);
        ASSERT_EQ(effects.size(), 4u);
        std::shared_ptr<FX> fx = manager.lock();
        ASSERT_TRUE(WaitFor([&] { return fx->LiveEffectCount() == effects.size(); }));
        EXPECT_GT(FXAllocator::Process().LiveBlocks(), blocksBefore);
        std::shared_ptr<IFXBinary> binary = fx->LoadBinary(scratch_.Path("fxsln/sparks.fxb"));
        ASSERT_NE(binary, nullptr);
        fx.reset();
        if (c.effectsGoBeforeFinalize) {
            effects.clear();
        }
        manager.lock()->Finalize();
        effects.clear();
        binary.reset();
        EXPECT_TRUE(manager.expired());
        EXPECT_EQ(FXAllocator::Process().LiveBlocks(), blocksBefore);
    }
}

TEST(FXSynchronousTest, ASynchronousManagerCreatesInstancesAtOnce)
{
    auto fx = std::static_pointer_cast<FX>(FX::Create());
    ASSERT_TRUE(fx->Initialize(nullptr, false));
    EXPECT_FALSE(fx->LoaderRunning());
    auto effect = std::make_shared<CountingEffect>();
    fx->RequestLoad(effect);
    EXPECT_EQ(effect->instances, 1);
}

}  // namespace
}  // namespace Orrery
