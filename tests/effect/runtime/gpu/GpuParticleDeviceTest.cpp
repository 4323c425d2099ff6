/*
 * Drives GPU mass-particle drawing on the 64 x 64 test device and reads the results back. SetUp
 * fixes the noise seed before CreatePrograms builds the programs, routes vertex reservations to a
 * BudgetVertices through an environment scope, and gives a seeded GpuParticleState a 64-particle
 * emitter. Draw runs DrawMassParticle once between the context's default and restored states. A
 * first draw sizes the pool, reserves vertex bytes and runs the initial pass; a draw with the
 * stepped flag updates into the other position map and flips current. Read copies a float target's
 * texels to the host.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/Environment.h"
#include "effect/runtime/StandardHash.h"
#include "effect/runtime/VertexManagerInterface.h"
#include "effect/runtime/gpu/GpuModelEmission.h"
#include "effect/runtime/gpu/GpuParticleState.h"
#include "effect/runtime/model/M3dgModelHandle.h"
#include "effect/runtime/model/ModelImage.h"
#include "effect/runtime/render/DrawParams.h"
#include "effect/runtime/render/GpuParticlePrograms.h"
#include "effect/runtime/render/GpuParticleTextures.h"
#include "effect/runtime/render/RenderContext.h"
#include "host/d3d9/D3D9TestHooks.h"
#include "tests/effect/runtime/gpu/GpuParticleDeviceFixture.h"
#include "tools/fxmfile/FxmRecipes.h"
#include "tools/fxruntime/RuntimeHarness.h"

namespace pfx {
namespace {

// One float RGBA pixel, laid out so Read can copy the read-back float array straight into texels.
struct Texel {
    float x, y, z, w;
};

class GpuParticleDeviceTest : public Testing::GpuParticleDeviceFixture {
protected:
    void SetUp() override
    {
        GpuParticleDeviceFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // Set before CreatePrograms, since the noise test expects the volume built there to match
        // NoiseVolumeTexels(0x5EED).
        GpuParticlePrograms::useSeedOverride = true;
        GpuParticlePrograms::seedOverride = 0x5EEDu;
        CreatePrograms();
        // Reservations made while drawing count against vertices_, whose reserved total the tests
        // check.
        environment_.emplace(Fixture::Fx::RuntimeServices{.vertexManager = &vertices_});
        state_ = std::make_unique<GpuParticleState>();
        state_->useSeed = true;
        state_->seed = 77;
        // Draw sets generation_'s stepRate, the step size the update pass applies to velocity and
        // age.
        state_->generation = &generation_;
        GpuParticleEmitter& e = state_->emitter;
        e.maximumCount = 64;  // N = 8
        e.startDelay = -5;    // every particle starts at age 5
        // Velocity w reads back as this life, 100.
        e.life = 100;
        e.positionInitial = {1, 2, 3, 0};
        // Positions spread by up to 1 on each axis, hence the 1.001 tolerances; velocity has no
        // spread, so it is checked exactly.
        e.positionVariance = {1, 1, 1, 0};
        e.velocityInitial = {1, -2, 0.5f, 0};
        e.velocityVariance = {0, 0, 0, 0};
        e.colourInitial = {1, 1, 1, 0};
        e.size[0] = e.size[1] = 1;
    }

    void TearDown() override
    {
        // The state goes before the programs and the environment it drew with, and the seed
        // override is cleared for the next fixture.
        state_.reset();
        ReleasePrograms();
        environment_.reset();
        GpuParticlePrograms::useSeedOverride = false;
        GpuParticleDeviceFixture::TearDown();
    }

    void Draw(bool stepped, float stepRate = 1.0f)
    {
        generation_.stepRate = stepRate;
        // The update only runs when stepped is set, and the draw clears it again.
        state_->stepped = stepped ? 1 : 0;
        RenderContext& context = RenderContext::Get();
        context.ApplyDefaultStates(info_);
        DrawMassParticle(info_, *state_, DrawParams{});
        context.RestoreRenderStates(info_);
    }

    std::vector<Texel> Read(const GpuMap& map)
    {
        std::vector<float> floats;
        UINT width = 0;
        UINT height = 0;
        EXPECT_TRUE(map.surface);
        // With no surface the failure is recorded and an empty list is returned, so callers' size
        // checks fail instead of reading.
        if (!map.surface) {
            return {};
        }
        EXPECT_TRUE(Host::D3D9TestHooks::ReadFloatPixels(device_, map.surface, floats, width, height));
        // Four floats per texel; an 8 x 8 map gives 64.
        std::vector<Texel> texels(floats.size() / 4);
        std::memcpy(texels.data(), floats.data(), texels.size() * sizeof(Texel));
        return texels;
    }

    Testing::BudgetVertices vertices_;
    std::optional<Fixture::Fx::EnvironmentScope> environment_;
    prim::massparticle::Primitive generation_;
    std::unique_ptr<GpuParticleState> state_;
};

TEST_F(GpuParticleDeviceTest, UniformTablesEncodeSideRegisterAndSamplerNumber)
{
    const GpuParticlePrograms& programs = *RenderContext::Get().gpuPrograms;
    // Raw 32-bit code of one entry in the uniform table of a given program kind and index.
    const auto code = [&](GpuProgramKind kind, int program, int entry) {
        return static_cast<std::uint32_t>(programs.Uniforms(kind, program)[entry]);
    };
    namespace u = gpu_uniform;
    const struct {
        GpuProgramKind kind;
        int program;
        int entry;
        std::uint32_t expected;
    } cases[] = {
        {GpuProgramKind::Emission, 0, u::kTime, 0x80000000u},
        {GpuProgramKind::Emission, 0, u::kTimeAgain, 0x80000000u},
        {GpuProgramKind::Emission, 0, u::kNoiseOffset, 0x80000006u},
        {GpuProgramKind::Emission, 0, u::kNoiseTexture, 0x80000000u},
        {GpuProgramKind::Emission, 0, u::kShapeTexture, 0xFFFFFFFFu},
        {GpuProgramKind::Emission, 0, u::kRadius, 0xBFFFFFFFu},
        {GpuProgramKind::Emission, 1, u::kShapeTexture, 0x80000001u},
        {GpuProgramKind::Emission, 3, u::kAngle, 0x80000008u},
        {GpuProgramKind::Emission, 5, u::kAngle, 0xBFFFFFFFu},
        {GpuProgramKind::Emission, 2, u::kIndexTexture, 0x80000002u},
        {GpuProgramKind::Emission, 2, u::kPositionTexture, 0x80000003u},
        {GpuProgramKind::Emission, 2, u::kNormalTexture, 0xBFFFFFFFu},
        {GpuProgramKind::Emission, 2, u::kMeasureTexture, 0xBFFFFFFFu},
        {GpuProgramKind::Emission, 10, u::kNormalTexture, 0x80000004u},
        {GpuProgramKind::Update, 0, u::kElapsedTime, 0x80000000u},
        {GpuProgramKind::Update, 0, u::kOrigPositionMap, 0x80000003u},
        {GpuProgramKind::Update, 1, u::kOrigPositionMap, 0xFFFFFFFFu},
        {GpuProgramKind::Update, 2, u::kWMatrix, 0x80000005u},
        {GpuProgramKind::Update, 1, u::kWMatrix, 0xBFFFFFFFu},
        {GpuProgramKind::Draw, 0, u::kWVPMatrix, 0x40000000u},
        {GpuProgramKind::Draw, 0, u::kPositionMap, 0x40000000u + 257},
        {GpuProgramKind::Draw, 0, u::kAlphaMap, 0x40000000u + 260},
        {GpuProgramKind::Draw, 0, u::kPixelAlphaMap, 0xFFFFFFFFu},
        {GpuProgramKind::Draw, 0, u::kParticleTexture, 0x80000000u},
        {GpuProgramKind::Draw, 0, u::kGoalParam, 0x7FFFFFFFu},
        {GpuProgramKind::Draw, 1, u::kGoalMap, 0x40000000u + 260},
        {GpuProgramKind::Draw, 1, u::kPixelAlphaMap, 0x80000002u},
        {GpuProgramKind::Draw, 3, u::kGoalPosition, 0x40000009u},
    };
    // Codes are compared whole, and every row is checked even after a mismatch, with its kind,
    // program and entry named.
    for (const auto& c : cases) {
        EXPECT_EQ(code(c.kind, c.program, c.entry), c.expected)
            << "kind " << static_cast<int>(c.kind) << " program " << c.program << " entry " << c.entry;
    }
}

TEST_F(GpuParticleDeviceTest, TheNoiseVolumeHoldsTheInjectedSeedsSequence)
{
    IDirect3DVolumeTexture9* volume = RenderContext::Get().gpuPrograms->NoiseVolume();
    ASSERT_NE(volume, nullptr);
    D3DLOCKED_BOX box{};
    // A failed lock ends the test before UnlockBox; otherwise the box is unlocked even when the
    // comparison fails.
    ASSERT_EQ(volume->LockBox(0, &box, nullptr, D3DLOCK_READONLY), D3D_OK);
    const std::vector<std::uint8_t> expected = NoiseVolumeTexels(0x5EEDu);
    EXPECT_EQ(std::memcmp(box.pBits, expected.data(), expected.size()), 0);
    volume->UnlockBox(0);
}

TEST_F(GpuParticleDeviceTest, TheInitialPassFillsEveryStateTexelWithFiniteValues)
{
    // An unstepped first draw sizes the pool and runs the initial pass.
    Draw(false);
    ASSERT_EQ(state_->pool.n, 8);
    ASSERT_TRUE(state_->initialised);
    // 64 particles x 72 bytes + 1280 = 5888, the same rule SizeGpuParticlePool's reservation
    // follows in its own tests.
    EXPECT_EQ(vertices_.reserved, 8 * 8 * 72 + 1280);
    const std::vector<Texel> position = Read(state_->position[0]);
    const std::vector<Texel> velocity = Read(state_->velocity[0]);
    const std::vector<Texel> colour = Read(state_->colourSize);
    ASSERT_EQ(position.size(), 64u);
    int distinct = 0;
    for (std::size_t i = 0; i < position.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "particle " << i);
        for (const Texel& t : {position[i], velocity[i], colour[i]}) {
            EXPECT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z) && std::isfinite(t.w));
        }
        EXPECT_NEAR(position[i].x, 1.0f, 1.001f);
        EXPECT_NEAR(position[i].y, 2.0f, 1.001f);
        EXPECT_NEAR(position[i].z, 3.0f, 1.001f);
        EXPECT_FLOAT_EQ(position[i].w, 5.0f);
        EXPECT_FLOAT_EQ(velocity[i].x, 1.0f);
        EXPECT_FLOAT_EQ(velocity[i].y, -2.0f);
        EXPECT_FLOAT_EQ(velocity[i].w, 100.0f);
        EXPECT_FLOAT_EQ(colour[i].x, 1.0f);
        EXPECT_FLOAT_EQ(colour[i].w, 2.0f * 8.0f);  // 2N x parent scale x size
        // Counts particles whose x differs from particle 0's; more than half of the 64 must, since
        // each draws its own noise.
        distinct += position[i].x != position[0].x ? 1 : 0;
    }
    EXPECT_GT(distinct, 32) << "noise gives particles their own positions";
    // The start maps hold the same state.
    const std::vector<Texel> start = Read(state_->startPosition);
    // The start maps must be bit-identical to the first state, since later restarts and resets
    // copy them back.
    EXPECT_EQ(std::memcmp(start.data(), position.data(), position.size() * sizeof(Texel)), 0);
}

TEST_F(GpuParticleDeviceTest, AStepWithoutTheSteppedFlagNeitherUpdatesNorFlips)
{
    Draw(false);
    // Without stepped, even a step rate of 3 leaves current at 0 and position[1] untouched, its w
    // still 0.
    Draw(false, 3.0f);
    EXPECT_EQ(state_->current, 0);
    for (const Texel& t : Read(state_->position[1])) {
        EXPECT_EQ(t.w, 0.0f);
    }
    // With stepped set, the update writes position[1], flips current to 1 and clears stepped.
    Draw(true, 3.0f);
    EXPECT_EQ(state_->current, 1);
    EXPECT_EQ(state_->stepped, 0);
}

TEST_F(GpuParticleDeviceTest, OneUpdateMovesVisibleParticlesByVelocityTimesTheStep)
{
    Draw(false);
    const std::vector<Texel> before = Read(state_->position[0]);
    // Step 0.5 with velocity (1, -2, 0.5) gives offsets (0.5, -1, 0.25) and takes ages from 5 to
    // 5.5; the result is in position[1] because current flipped.
    Draw(true, 0.5f);
    const std::vector<Texel> after = Read(state_->position[1]);
    const std::vector<Texel> velocity = Read(state_->velocity[1]);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "particle " << i);
        // Half floats: 11 significant bits.
        EXPECT_NEAR(after[i].x, before[i].x + 0.5f, 4e-3f);
        EXPECT_NEAR(after[i].y, before[i].y - 1.0f, 4e-3f);
        EXPECT_NEAR(after[i].z, before[i].z + 0.25f, 4e-3f);
        EXPECT_FLOAT_EQ(after[i].w, 5.5f);
        EXPECT_FLOAT_EQ(velocity[i].w, 100.0f);
    }
}

TEST_F(GpuParticleDeviceTest, RestartProgramsCopyTheStartMapsOnceTheLifeIsOver)
{
    // Each pass releases the node's objects first, so the next draw is an initial pass with the
    // changed emitter.
    for (const std::uint8_t loop : {1, 0}) {
        SCOPED_TRACE(loop ? "restarting" : "not restarting");
        state_->ReleaseDeviceObjects();
        state_->emitter.life = 10;
        // Life 10 with starting age 9: one step of 2 takes every particle to 11, past its life.
        state_->emitter.startDelay = -9;
        state_->emitter.loop = loop;
        Draw(false);
        const std::vector<Texel> start = Read(state_->position[0]);
        Draw(true, 2.0f);
        const std::vector<Texel> after = Read(state_->position[1]);
        ASSERT_EQ(after.size(), start.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (loop) {
                // A restarting particle gets its start texel back, age 9 and the start x, even
                // though its velocity is not zero.
                EXPECT_EQ(after[i].w, 9.0f);
                EXPECT_EQ(after[i].x, start[i].x);
            } else {
                // A non-restarting one keeps ageing to 11 but no longer moves.
                EXPECT_EQ(after[i].w, 11.0f);
                EXPECT_EQ(after[i].x, start[i].x) << "a dead particle stays where it was";
            }
        }
    }
}

TEST_F(GpuParticleDeviceTest, ADeviceResetBringsANewInitialPass)
{
    Draw(false);
    Draw(true, 2.0f);
    ASSERT_EQ(state_->current, 1);
    // Device loss: the node's objects go (the default pool must be empty for the reset).
    state_->ReleaseDeviceObjects();
    // Releasing clears initialised and hands back the whole reservation.
    EXPECT_FALSE(state_->initialised);
    EXPECT_EQ(vertices_.reserved, 0);
    // Programs go before the device reset and are rebuilt after it, as the fixture's SetUp built
    // them.
    RenderContext::Get().ReleaseShaderPrograms();
    ASSERT_EQ(device_->Reset(&parameters_), D3D_OK);
    RenderContext::Get().CreateShaderPrograms(device_);
    // The next unstepped draw runs a full initial pass again, with current 0 and ages 5.
    Draw(false);
    ASSERT_TRUE(state_->initialised);
    EXPECT_EQ(state_->current, 0);
    const std::vector<Texel> position = Read(state_->position[0]);
    ASSERT_EQ(position.size(), 64u);
    for (const Texel& t : position) {
        EXPECT_FLOAT_EQ(t.w, 5.0f);
        EXPECT_NEAR(t.y, 2.0f, 1.001f);
    }
}

TEST_F(GpuParticleDeviceTest, AnInstanceResetMarksTheNodeAndItsNextDrawCopiesTheStartMaps)
{
    Draw(false);
    // Two steps of 2 flip current from 0 to 1 and back to 0, and take ages from 5 to 9.
    Draw(true, 2.0f);
    Draw(true, 2.0f);
    ASSERT_EQ(state_->current, 0);
    ASSERT_FLOAT_EQ(Read(state_->position[0])[0].w, 9.0f);
    GpuParticleState* states[] = {state_.get()};
    // ResetMassParticleNodes only sets resetPending; the node's next draw copies the start maps
    // and clears the flag.
    ResetMassParticleNodes(states, 1);
    EXPECT_TRUE(state_->resetPending.load());
    EXPECT_FLOAT_EQ(Read(state_->position[0])[0].w, 9.0f) << "marking alone copies nothing";
    Draw(false);
    EXPECT_FALSE(state_->resetPending.load());
    EXPECT_EQ(state_->current, 0);
    for (const Texel& t : Read(state_->position[0])) {
        EXPECT_FLOAT_EQ(t.w, 5.0f);
    }
}

TEST_F(GpuParticleDeviceTest, ARefusedBudgetLeavesTheNodeWithoutObjectsAndIsTriedAgain)
{
    // One byte short of the 5888 bytes a first draw reserves, so the reservation is refused.
    vertices_.budget = 8 * 8 * 72 + 1279;
    Draw(false);
    EXPECT_EQ(state_->indexVertices, nullptr);
    EXPECT_FALSE(state_->initialised);
    // Nothing is held after the refusal, and the exact budget then succeeds on the next draw.
    EXPECT_EQ(vertices_.reserved, 0);
    vertices_.budget = 8 * 8 * 72 + 1280;
    Draw(false);
    EXPECT_NE(state_->indexVertices, nullptr);
    EXPECT_TRUE(state_->initialised);
}

// One particle at the origin, 32 pixels across under identity matrices: the soft dot lands in
// the middle of the 64 x 64 back buffer.
TEST_F(GpuParticleDeviceTest, TheDrawPassPutsTheSoftDotWhereALoneParticleIs)
{
    GpuParticleEmitter& e = state_->emitter;
    e.maximumCount = 1;
    e.positionInitial = {0.25f, 0, 0.5f, 0};
    e.positionVariance = {0, 0, 0, 0};
    e.size[0] = e.size[1] = 16.0f;
    e.blendMode = 1;
    e.depthMode = 7;
    // Opaque black with depth 1, so lit pixels come only from the dot.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    Draw(false);
    const Host::RgbaImage image = ReadBack();
    // Red byte of an RGBA8 pixel at column x, row y.
    const auto red = [&](int x, int y) { return static_cast<int>(image.pixels[(y * image.width + x) * 4]); };
    // Clip x 0.25 is pixel 40; the dot's centre texels are opaque white.
    EXPECT_GE(red(40, 32), 250);
    EXPECT_GE(red(44, 35), 250);
    // Distance 12: half alpha of half white over black.
    EXPECT_NEAR(red(40 + 12, 32), 64, 24);
    EXPECT_NEAR(red(40 - 12, 32), 64, 24);
    // Seventeen pixels out lies beyond the 16-pixel radius.
    EXPECT_EQ(red(40 + 17, 32), 0);
    EXPECT_EQ(red(40, 32 - 17), 0);
    EXPECT_EQ(red(4, 4), 0);
    int lit = 0;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        lit += image.pixels[i] > 0 ? 1 : 0;
    }
    // A disc of radius 16 covers about 3.14 x 256 = 804 pixels, inside its 32 x 32 = 1024 square.
    EXPECT_GT(lit, 500);
    EXPECT_LT(lit, 1024);
    SaveLastImageIfFailed();
}

// Shape 4 on a 2 x 2 grid model in the plane z = 0, scaled by 3: every particle starts on the
// scaled grid and moves along the grid's normal.
TEST_F(GpuParticleDeviceTest, ModelEmissionStartsParticlesOnTheSurfaceMovingAlongItsNormal)
{
    Fixture::Fxm::File file = Fixture::Fxm::OneNodeFile();
    file.AddMesh(Fixture::Fxm::Grid(4, 2.0f));
    model::M3dgModelHandle handle(model::ModelImage::Create(Fixture::Fxm::Write(file).bytes));
    StandardHash names;
    // The lookup value is the handle's address as a HandleBase pointer, stored under the name the
    // emitter asks for.
    names.Add(u"grid", reinterpret_cast<std::uintptr_t>(static_cast<model::HandleBase*>(&handle)));
    // names lives only in this test, so the environment points at it just for the draw and is
    // cleared right after.
    Environment::Get().modelNames = &names;
    GpuParticleEmitter& e = state_->emitter;
    e.emissionShape = 4;
    e.modelName = u"grid";
    e.modelScale = 3.0f;
    e.positionInitial = {0, 0, 0, 0};
    e.positionVariance = {0, 0, 0, 0};
    e.velocityInitial = {2, 0, 0, 0};
    const std::int32_t vertices = ModelVertexCount(u"grid");
    ASSERT_GT(vertices, 0);
    Draw(false);
    Environment::Get().modelNames = nullptr;
    // e1 = floor(sqrt(vertices)) + 1; 100 vertices would give 11.
    const std::int32_t e1 = static_cast<std::int32_t>(std::sqrt(static_cast<double>(vertices))) + 1;
    EXPECT_FLOAT_EQ(state_->model.param[0], static_cast<float>(e1));
    EXPECT_FLOAT_EQ(state_->model.param[3], 1.0f / static_cast<float>(e1));
    // The plain 5888 plus the model bytes, (a x a + 4 x e1 x e1) x 8 with a = 8, the rule
    // ModelEmissionBytes follows.
    EXPECT_EQ(vertices_.reserved, 8 * 8 * 72 + 1280 + (8 * 8 + 4 * e1 * e1) * 8);
    const std::vector<Texel> position = Read(state_->position[0]);
    const std::vector<Texel> velocity = Read(state_->velocity[0]);
    ASSERT_EQ(position.size(), 64u);
    // Each bound starts at the far end of the 0 to 6 range, so the first particle sets both.
    float lowest = 6.0f;
    float highest = 0.0f;
    for (std::size_t i = 0; i < position.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "particle " << i);
        EXPECT_GE(position[i].x, -0.01f);
        EXPECT_LE(position[i].x, 6.01f);
        EXPECT_GE(position[i].y, -0.01f);
        EXPECT_LE(position[i].y, 6.01f);
        EXPECT_NEAR(position[i].z, 0.0f, 1e-3f);
        EXPECT_NEAR(velocity[i].x, 0.0f, 1e-3f);
        EXPECT_NEAR(velocity[i].y, 0.0f, 1e-3f);
        // Speed 2 along the grid's normal, with either sign accepted.
        EXPECT_NEAR(std::abs(velocity[i].z), 2.0f, 2e-3f);
        lowest = std::min(lowest, position[i].x);
        highest = std::max(highest, position[i].x);
    }
    EXPECT_GT(highest - lowest, 2.0f) << "points spread over the surface";
}

// Without the model, shape 4 emits as shape 0 (noise around the initial position).
TEST_F(GpuParticleDeviceTest, ModelEmissionWithoutItsModelFallsBackToNoise)
{
    state_->emitter.emissionShape = 4;
    state_->emitter.modelName = u"missing";
    Draw(false);
    // With no model found there is no index data, and positions fall back to within 1 of (1, 2,
    // 3).
    EXPECT_EQ(state_->model.index, nullptr);
    for (const Texel& t : Read(state_->position[0])) {
        EXPECT_NEAR(t.x, 1.0f, 1.001f);
        EXPECT_NEAR(t.z, 3.0f, 1.001f);
    }
}

class GpuParticleWithoutFloatTargetsTest : public Host::Testing::DeviceFixture {
protected:
    void SetUp() override
    {
        // Float target pairs are switched off in the hooked caps before the device is made, and
        // TearDown puts the real caps back.
        D3DCAPS9 caps = Host::D3D9TestHooks::CurrentCaps();
        caps.FloatTargetPairs = FALSE;
        Host::D3D9TestHooks::SetCaps(caps);
        DeviceFixture::SetUp();
    }
    void TearDown() override
    {
        RenderContext::Get().Reset();
        Host::D3D9TestHooks::SetCaps(std::nullopt);
        DeviceFixture::TearDown();
    }
};

TEST_F(GpuParticleWithoutFloatTargetsTest, MassParticleNodesDrawNothing)
{
    ASSERT_STREQ(MissingGpuParticleCapability(device_), "two A16B16G16R16F render targets at once");
    RenderContext::Get().Reset();
    RenderContext::Get().CreateShaderPrograms(device_);
    Testing::BudgetVertices vertices;
    Environment::Get().vertexManager = &vertices;
    GpuParticleState state;
    state.emitter.maximumCount = 64;
    DrawInfo info;
    info.device = device_;
    // Stderr is captured around the draw, whose message may or may not be printed in this process.
    testing::internal::CaptureStderr();
    DrawMassParticle(info, state, DrawParams{});
    const std::string told = testing::internal::GetCapturedStderr();
    Environment::Get().vertexManager = nullptr;
    // No index vertices are built and no bytes are reserved.
    EXPECT_EQ(state.indexVertices, nullptr);
    EXPECT_EQ(vertices.reserved, 0);
    (void)told;  // said once per process, whichever test met it first
}

}  // namespace
}  // namespace pfx
