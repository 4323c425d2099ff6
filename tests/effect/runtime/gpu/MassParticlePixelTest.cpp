/*
 * Builds a MassParticle effect from a recipe, steps and draws it for a few frames on the device
 * fixture's target, then reads the frame back and reduces it to a count and bounding box of lit
 * pixels. SetUp and TearDown bracket every test. The environment wraps the fixture's heap
 * allocator and a BudgetVertices vertex manager. TearDown checks that every vertex reservation
 * came back and that allocated bytes match the baseline before the environment goes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/Environment.h"
#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/VertexManagerInterface.h"
#include "effect/runtime/data/Allocation.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/gpu/GpuParticleState.h"
#include "effect/runtime/instance/Effect.h"
#include "effect/runtime/render/GpuParticlePrograms.h"
#include "effect/runtime/render/RenderContext.h"
#include "tests/effect/runtime/gpu/GpuParticleDeviceFixture.h"
#include "tests/effect/runtime/instance/InstanceFixture.h"
#include "tools/fxbfile/FxbRecipes.h"
#include "tools/fxruntime/RuntimeHarness.h"

namespace pfx {
namespace {

// Lit pixels of a frame and their bounds.
struct Lit {
    // Bounds start inverted so that the first lit pixel sets all four; with nothing lit they stay
    // inverted and count stays 0.
    int count = 0, left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};

// A MassParticle effect from the generator's recipe, stepped, written and drawn through the
// effect's own draw on a 64 x 64 target. View and projection are identity, so clip x and y are
// the particles' positions.
class MassParticlePixelTest : public Testing::GpuParticleDeviceFixture {
protected:
    void SetUp() override
    {
        GpuParticleDeviceFixture::SetUp();
        // Stops before touching a device that the base fixture skipped or failed to set up.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        vertices_.buffer.resize(1 << 16);
        environment_.emplace(Fixture::Fx::RuntimeServices{.allocator = &allocator_, .vertexManager = &vertices_});
        CreatePrograms();
        // Baseline for TearDown's byte check, taken once the programs exist.
        startBytes_ = AllocatedBytes();
    }

    void TearDown() override
    {
        ReleasePrograms();
        EXPECT_EQ(vertices_.reserved, 0) << "every reservation returned";
        EXPECT_EQ(AllocatedBytes(), startBytes_) << "bytes left allocated";
        environment_.reset();
        GpuParticleDeviceFixture::TearDown();
    }

    Lit DrawSteps(const Fixture::Fxb::File& file, int frames)
    {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        fxsln::Image image(Fixture::Fxb::Write(file).bytes);
        EXPECT_TRUE(image.Relocate());
        Effect* effect = Effect::Create(Environment::Get(), image.Root(), image);
        EXPECT_NE(effect, nullptr);
        // A failed create returns an empty Lit, which fails the count check.
        if (!effect) {
            return {};
        }
        RenderContext& context = RenderContext::Get();
        for (int frame = 0; frame < frames; ++frame) {
            effect->Update(UpdateInfo());
            effect->WriteVertices(&info_);
            // Clearing only before the last draw leaves just the final frame's particles in the
            // read-back; earlier frames only advance the simulation.
            if (frame + 1 == frames) {
                device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
            }
            context.ApplyDefaultStates(info_);
            effect->Draw(info_);
            context.RestoreRenderStates(info_);
        }
        // The effect is deleted before the read-back; the pixels stay in the target.
        Effect::Delete(effect);
        const Host::RgbaImage frame = ReadBack();
        Lit lit;
        for (int y = 0; y < static_cast<int>(frame.height); ++y) {
            for (int x = 0; x < static_cast<int>(frame.width); ++x) {
                // Reads byte 0 of each 4-byte pixel; a value above 32 counts as lit, so the black
                // clear colour and faint edges stay out.
                if (frame.pixels[(y * frame.width + x) * 4] > 32) {
                    ++lit.count;
                    lit.left = std::min(lit.left, x);
                    lit.right = std::max(lit.right, x);
                    lit.top = std::min(lit.top, y);
                    lit.bottom = std::max(lit.bottom, y);
                }
            }
        }
        return lit;
    }

    Testing::HeapAllocator allocator_;
    Testing::BudgetVertices vertices_;
    std::optional<Fixture::Fx::EnvironmentScope> environment_;
    std::int64_t startBytes_ = 0;
};

// The cloud sits at clip (0.5, 0) spread by 0.2: pixels 41.6-54.4 across, 25.6-38.4 down,
// widened by the 8-pixel sprites.
TEST_F(MassParticlePixelTest, AMassParticleEffectDrawsItsGpuParticles)
{
    for (const int generators : {1, 3}) {
        const Lit lit = DrawSteps(Fixture::Fxb::MassParticles(generators), 3);
        // Expected bounds: 41.6 - 4 = 37.6 and 54.4 + 4 = 58.4 across, 25.6 - 4 = 21.6 and 38.4 +
        // 4 = 42.4 down, loosened to whole pixels; the same box must hold for one and for three
        // generators.
        EXPECT_GT(lit.count, 100) << generators;
        EXPECT_GE(lit.left, 37) << generators;
        EXPECT_LE(lit.right, 59) << generators;
        EXPECT_GE(lit.top, 21) << generators;
        EXPECT_LE(lit.bottom, 43) << generators;
        SaveLastImageIfFailed();
    }
}

}  // namespace
}  // namespace pfx
