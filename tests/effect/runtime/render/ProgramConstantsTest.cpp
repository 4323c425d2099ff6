/*
 * Drives the render context through a recording device fixture and checks which shader constants
 * and program binds reach the device. Each test sets context fields, calls an Apply method, then
 * reads the recording and the context's dirty bits.
 */
#include <gtest/gtest.h>

#include "effect/runtime/Statistics.h"
#include "tests/effect/runtime/render/RenderFixture.h"

namespace pfx::testing {
namespace {

class ProgramConstantsTest : public RenderFixture {
protected:
    // The values of the last upload to a register of one side.
    std::vector<float> LastUpload(const char* call, std::uintptr_t reg)
    {
        std::vector<float> values;
        // Every match overwrites the previous one, so the result is the last upload to that
        // register, or empty if there was none.
        for (const DeviceCall& c : recording_->calls) {
            if (c.name == call && c.a == reg) {
                values = c.values;
            }
        }
        return values;
    }
    int Binds() { return static_cast<int>(recording_->Named("SetVertexShader").size()); }
};

TEST_F(ProgramConstantsTest, FogAreaRampsFromNearToFar)
{
    Context().ApplyDefaultStates(info_);
    Context().programFlags = 1 | 64;
    const float range[4] = {0, 1, 10, 110};
    Context().SetFogRange(range);
    Context().emitterFogFactor = 1.0f;
    Context().ApplyTableProgram();
    const std::vector<float> area = LastUpload("SetPixelShaderConstantF", 2);
    ASSERT_EQ(area.size(), 4u);
    // The range's 10 and 110 give 110 / (110 - 10) = 1.1 and -1 / (110 - 10) = -0.01, so 1.1 -
    // 0.01d is 1 at depth 10 and 0 at depth 110.
    EXPECT_FLOAT_EQ(area[0], 1.1f);
    EXPECT_FLOAT_EQ(area[1], -0.01f);
    EXPECT_EQ(Context().dirtyBits & (dirty::kFogRange | dirty::kFogFactor), 0u);
}

TEST_F(ProgramConstantsTest, AViewport720HighGivesPointSpriteScale1440)
{
    const D3DVIEWPORT9 viewport{0, 0, 16, 720, 0.0f, 1.0f};
    device_->SetViewport(&viewport);
    Context().BeginDraw(info_);
    // Twice the viewport height: 2 × 720 = 1440. The width of 16 plays no part.
    EXPECT_EQ(Context().pointSpriteScale, 1440.0f);
}

TEST_F(ProgramConstantsTest, AValueStaysDirtyUntilAProgramReadsIt)
{
    Context().ApplyDefaultStates(info_);
    Context().SetFogColor(math::Vector{0.25f, 0.5f, 0.75f, 0.0f});
    Context().programFlags = 1;
    Context().ApplyTableProgram();
    // With flags 1 alone, no fog colour goes to register 1, and the bit stays set for a later
    // program that reads it.
    EXPECT_NE(Context().dirtyBits & dirty::kFogColor, 0u);
    EXPECT_TRUE(LastUpload("SetPixelShaderConstantF", 1).empty());
    Context().programFlags = 1 | 64;
    Context().ApplyTableProgram();
    EXPECT_EQ(Context().dirtyBits & dirty::kFogColor, 0u);
    EXPECT_EQ(LastUpload("SetPixelShaderConstantF", 1), (std::vector<float>{0.25f, 0.5f, 0.75f, 0.0f}));
}

TEST_F(ProgramConstantsTest, TheFirstApplyAfterBeginDrawBindsEvenTheSameProgram)
{
    Context().ApplyDefaultStates(info_);
    Context().programFlags = 17;
    Context().ApplyTableProgram();
    Context().ApplyTableProgram();
    EXPECT_EQ(Binds(), 1);
    const std::uint32_t bound = Statistic(kProgramsBound).load();
    Context().BeginDraw(info_);
    recording_->calls.clear();
    Context().ApplyTableProgram();
    // The recording was cleared just before, so this single bind is the one made after BeginDraw
    // even though the flags did not change.
    EXPECT_EQ(Binds(), 1);
    EXPECT_EQ(Statistic(kProgramsBound).load(), bound + 1);
    // Every constant the program declares was uploaded: the matrices among them.
    EXPECT_EQ(LastUpload("SetVertexShaderConstantF", 0).size(), 16u);
    EXPECT_EQ(LastUpload("SetVertexShaderConstantF", 16).size(), 4u);
    // A changed group binds again.
    Context().programGroup = 1;
    Context().ApplyTableProgram();
    EXPECT_EQ(Binds(), 2);
}

// The joint palette goes up as four registers per joint, all 32 joints when the model has them.
TEST_F(ProgramConstantsTest, SkinnedDrawsUploadEveryJoint)
{
    Context().ApplyDefaultStates(info_);
    Context().jointPaletteSource = Context().jointPalette;
    Context().jointCount = 32;
    Context().jointPalette[31].m[12] = 5.0f;
    Context().ApplySkinnedModelProgram();
    bool found = false;
    for (const DeviceCall& c : recording_->calls) {
        if (c.name == "SetVertexShaderConstantF" && c.a == 30) {
            found = true;
            // The count is in registers: 32 joints × 4 = 128 starting at register 30. Joint 31's
            // element 12 sits at float 31 × 16 + 12.
            EXPECT_EQ(c.b, 128u);
            EXPECT_EQ(c.values[31 * 16 + 12], 5.0f);
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(ProgramConstantsTest, LightDirectionArrivesNegatedInViewSpace)
{
    DrawInfo info = info_;
    // A view turning x into z: the light travelling down -y stays (0, 1, 0) towards the light.
    math::Matrix::Set(info.viewMatrix, 0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 7, 8, 9, 1);
    Context().ApplyDefaultStates(info);
    Context().lightDirection = {1, 0, 0, 0};
    Context().programFlags = 4;
    Context().ApplyTableProgram();
    EXPECT_EQ(LastUpload("SetVertexShaderConstantF", 15), (std::vector<float>{0, 0, -1, 0}));
}

}  // namespace
}  // namespace pfx::testing
