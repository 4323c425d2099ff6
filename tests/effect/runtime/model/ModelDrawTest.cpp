/*
 * Checks how model images are drawn through FXModelHandle and M3dgModelHandle. It looks at which
 * device draw calls the recording device sees, what the shared draw statistics count, and what
 * colours, program flags and matrices the render context holds afterwards. Each test builds a file
 * with the Fxm fixture writer, parses it with ModelImage::Create, wraps the image in a handle and
 * draws it once. SetUp resets the statistics and applies the default context states first, and the
 * exact counts below depend on that. Tag-6 meshes reach the device through DrawIndexedPrimitiveUP,
 * and tag-7 meshes through DrawIndexedPrimitive on their buffers.
 */
#include <gtest/gtest.h>

#include "effect/manager/FXModelHandle.h"
#include "effect/runtime/Statistics.h"
#include "effect/runtime/model/CommandList.h"
#include "effect/runtime/model/M3dgModelHandle.h"
#include "effect/runtime/render/ProgramFlags.h"
#include "tests/effect/runtime/render/RenderFixture.h"
#include "tools/fxmfile/FxmRecipes.h"

namespace pfx::testing {
namespace {

using Fixture::Fxm::File;

class ModelDrawTest : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        // Skip the rest of the set-up when the base set-up failed fatally.
        if (HasFatalFailure()) {
            return;
        }
        // The draw statistics are shared counters that every draw adds to; without this reset,
        // counts left by earlier tests would break the exact totals expected below.
        ResetDrawStatistics();
        Context().ApplyDefaultStates(info_);
    }

    std::unique_ptr<model::ModelImage> Image(const std::vector<std::uint8_t>& bytes)
    {
        auto image = model::ModelImage::Create(bytes);
        // gtest's ASSERT macros cannot be used in a function that returns a value, so a failed
        // parse is only recorded here and callers must check the null result themselves.
        EXPECT_NE(image, nullptr);
        return image;
    }

    // A handle whose tag-7 buffers exist, drawn with the given switch and colour.
    void DrawFile(const File& file, std::uint8_t materialSwitch = 1, math::Vector colour = {1, 1, 1, 1})
    {
        auto image = Image(Fixture::Fxm::Write(file).bytes);
        ASSERT_TRUE(image);
        Orrery::FXModelHandle handle(u"test", std::move(image), device_);
        model::DrawParams params;
        params.colour = colour;
        model::DrawState state;
        // Switch 0 zeroes specular and emission, and switch 1 takes them from the material, as
        // TheMaterialSwitchDecidesSpecularAndEmission shows.
        state.materialSwitch = materialSwitch;
        handle.Draw(params, info_, state);
    }

    // Reads the current value of the shared statistic; tests compare it with a snapshot or an
    // exact total.
    static std::uint32_t Counter(int counter) { return Statistic(counter).load(); }
    std::size_t Calls(const char* name) const { return recording_->Named(name).size(); }
};

void ExpectVector(const math::Vector& v, float x, float y, float z, float w)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}

TEST_F(ModelDrawTest, AListOfOnlyTheEndDrawsNothing)
{
    // Snapshots are taken before the draw, so the test proves the draw added nothing rather than
    // relying on the counters being zero.
    const std::uint32_t indices = Counter(kDrawnVertices);
    const std::uint32_t draws = Counter(kDrawCalls);
    DrawFile(Fixture::Fxm::OneNodeFile());
    EXPECT_EQ(Calls("DrawIndexedPrimitive") + Calls("DrawIndexedPrimitiveUP"), 0u);
    EXPECT_EQ(Counter(kDrawnVertices), indices);
    EXPECT_EQ(Counter(kDrawCalls), draws);
}

TEST_F(ModelDrawTest, BothMeshKindsDrawAndCount)
{
    File file = Fixture::Fxm::OneNodeFile();
    Fixture::Fxm::Mesh memory = Fixture::Fxm::Grid(1, 1.0f);
    memory.tag = 6;
    file.AddMesh(memory).AddMesh(Fixture::Fxm::Grid(2, 1.0f));
    DrawFile(file);
    ASSERT_EQ(Calls("DrawIndexedPrimitiveUP"), 1u);
    ASSERT_EQ(Calls("DrawIndexedPrimitive"), 1u);
    // Field c holds 2 for the 1×1 grid and 8 for the 2×2 grid, their triangle counts, and the
    // vertex statistic adds three per triangle: 6 + 24.
    EXPECT_EQ(recording_->Named("DrawIndexedPrimitiveUP")[0].c, 2u);
    EXPECT_EQ(recording_->Named("DrawIndexedPrimitive")[0].c, 8u);
    EXPECT_EQ(Counter(kDrawnVertices), 6u + 24u);
    EXPECT_EQ(Counter(kDrawCalls), 2u);
    // Drawing must not leave the context pointing at a model matrix once it returns.
    EXPECT_EQ(Context().modelMatrix, nullptr);
}

TEST_F(ModelDrawTest, AMeshBeforeAnyMaterialLeavesTheColours)
{
    // Non-default colours are planted first, so any write made by the draw shows up as a change.
    Context().diffuseColor = {0.1f, 0.2f, 0.3f, 0.4f};
    Context().specularColorAndPow = {0.5f, 0.6f, 0.7f, 8.0f};
    Context().emissionColor = {0.9f, 0.8f, 0.7f, 0.6f};
    File file = Fixture::Fxm::OneNodeFile();
    file.AddMesh(Fixture::Fxm::Grid(1, 1.0f));
    DrawFile(file);
    ExpectVector(Context().diffuseColor, 0.1f, 0.2f, 0.3f, 0.4f);
    ExpectVector(Context().specularColorAndPow, 0.5f, 0.6f, 0.7f, 8.0f);
    ExpectVector(Context().emissionColor, 0.9f, 0.8f, 0.7f, 0.6f);
}

TEST_F(ModelDrawTest, TheMaterialSwitchDecidesSpecularAndEmission)
{
    Fixture::Fxm::Material material;
    material.diffuse = {0.5f, 1.0f, 0.25f, 1.0f};
    material.specular = {0.3f, 0.4f, 0.5f};
    material.power = 12.0f;
    material.emission = {0.1f, 0.2f, 0.3f, 0.4f};
    File file = Fixture::Fxm::OneNodeFile();
    file.AddMaterial(material).AddMesh(Fixture::Fxm::Grid(1, 1.0f));
    // Switch 0 with tint (2, 0.5, 1, 0.5): the diffuse is the material's times the tint, (0.5×2,
    // 1×0.5, 0.25×1, 1×0.5) = (1, 0.5, 0.25, 0.5), specular is zeroed and emission becomes opaque
    // black.
    DrawFile(file, 0, {2.0f, 0.5f, 1.0f, 0.5f});
    ExpectVector(Context().diffuseColor, 1.0f, 0.5f, 0.25f, 0.5f);
    ExpectVector(Context().specularColorAndPow, 0, 0, 0, 0);
    ExpectVector(Context().emissionColor, 0, 0, 0, 1);
    // Switch 1 takes the material's specular, with its power 12 as the fourth component, and its
    // emission unchanged.
    DrawFile(file, 1);
    ExpectVector(Context().specularColorAndPow, 0.3f, 0.4f, 0.5f, 12.0f);
    ExpectVector(Context().emissionColor, 0.1f, 0.2f, 0.3f, 0.4f);
}

TEST_F(ModelDrawTest, TheLastMeshDecidesTheProgramFlags)
{
    struct Case {
        std::int32_t first, last;
        std::uint32_t flags;
    };
    // Only the last mesh's flags show: textured first and plain last gives kFlagLit alone, while
    // plain first and textured with vertex colours last gives all three flags.
    const Case cases[] = {
        {Fixture::Fxm::kTextured, 0, kFlagLit},
        {0, Fixture::Fxm::kTextured | Fixture::Fxm::kVertexColours, kFlagLit | kFlagTextured | kFlagVertexColor},
    };
    for (const Case& c : cases) {
        File file = Fixture::Fxm::OneNodeFile();
        Fixture::Fxm::Mesh first = Fixture::Fxm::Grid(1, 1.0f);
        first.flags = c.first;
        Fixture::Fxm::Mesh last = Fixture::Fxm::Grid(1, 1.0f);
        last.flags = c.last;
        file.AddMesh(first).AddMesh(last);
        auto image = Image(Fixture::Fxm::Write(file).bytes);
        model::M3dgModelHandle handle(std::move(image));
        // Cleared so the checked value comes only from SetProgramFlags.
        Context().programFlags = 0;
        handle.SetProgramFlags();
        EXPECT_EQ(Context().programFlags, c.flags);
    }
}

// A hook that claims every call it is offered.
bool TakeEverything(const DrawInfo&, const void*, std::uintptr_t) { return true; }

TEST_F(ModelDrawTest, ADrawCallHookSuppressesTag6CountsButNotTag7)
{
    // With the draw-call hook taking everything, no device draw happens for either tag, yet a
    // tag-7 mesh is still counted (6 indices, one call) while a tag-6 mesh is not.
    info_.drawCallHook.function = &TakeEverything;
    struct Case {
        std::int32_t tag;
        std::uint32_t counted;
    };
    for (const Case& c : {Case{6, 0u}, Case{7, 6u}}) {
        // The counters accumulate across the loop, so each case starts from zero.
        ResetDrawStatistics();
        File file = Fixture::Fxm::OneNodeFile();
        Fixture::Fxm::Mesh mesh = Fixture::Fxm::Grid(1, 1.0f);
        mesh.tag = c.tag;
        file.AddMesh(mesh);
        DrawFile(file);
        EXPECT_EQ(Counter(kDrawnVertices), c.counted) << "tag " << c.tag;
        EXPECT_EQ(Counter(kDrawCalls), c.counted ? 1u : 0u) << "tag " << c.tag;
    }
    EXPECT_EQ(Calls("DrawIndexedPrimitive") + Calls("DrawIndexedPrimitiveUP"), 0u);
}

TEST_F(ModelDrawTest, AProgramHookSkipsTheMeshSetUp)
{
    // A program hook that takes everything leaves programFlags at the planted 99, so the mesh
    // set-up does not run, but the mesh is still drawn on the device.
    info_.programHook.function = &TakeEverything;
    Context().programFlags = 99;
    File file = Fixture::Fxm::OneNodeFile();
    file.AddMaterial(Fixture::Fxm::Material{}).AddMesh(Fixture::Fxm::Grid(1, 1.0f));
    DrawFile(file);
    EXPECT_EQ(Context().programFlags, 99u);
    EXPECT_EQ(Calls("DrawIndexedPrimitive"), 1u);
}

TEST_F(ModelDrawTest, ASecondHandleOnAFlaggedImageMakesNoBuffers)
{
    File file = Fixture::Fxm::OneNodeFile();
    file.AddMesh(Fixture::Fxm::Grid(1, 1.0f));
    // With the image's flags word set to 1, constructing a handle on it creates no index or vertex
    // buffers.
    file.flags = 1;
    auto image = Image(Fixture::Fxm::Write(file).bytes);
    Orrery::FXModelHandle handle(u"flagged", std::move(image), recording_);
    EXPECT_EQ(Calls("CreateIndexBuffer") + Calls("CreateVertexBuffer"), 0u);
    EXPECT_EQ(handle.Image().Meshes()[0].indexBuffer, nullptr);
    // Without buffers the tag-7 mesh is not drawn and not counted.
    handle.Draw(model::DrawParams{}, info_, model::DrawState{});
    EXPECT_EQ(Calls("DrawIndexedPrimitive"), 0u);
    EXPECT_EQ(Counter(kDrawnVertices), 0u);
}

TEST_F(ModelDrawTest, LossAndResetRebuildTheBuffers)
{
    File file = Fixture::Fxm::OneNodeFile();
    file.AddMesh(Fixture::Fxm::Grid(1, 1.0f)).AddMesh(Fixture::Fxm::Grid(2, 1.0f));
    Orrery::FXModelHandle handle(u"lost", Image(Fixture::Fxm::Write(file).bytes), recording_);
    // One index buffer per mesh; the second, for the 2×2 grid, is 48 bytes, which is 24 indices at
    // two bytes each.
    ASSERT_EQ(Calls("CreateIndexBuffer"), 2u);
    EXPECT_EQ(recording_->Named("CreateIndexBuffer")[1].a, 48u);
    EXPECT_EQ(recording_->Named("CreateVertexBuffer")[1].a, 24u * 24u);
    // ReleaseBuffers clears the image's device-buffer flag and nulls every mesh's buffers;
    // RestoreBuffers makes them again, so the index-buffer count doubles to 4.
    handle.ReleaseBuffers();
    EXPECT_FALSE(handle.Image().DeviceBuffersFlag());
    for (const model::MeshCommand& mesh : handle.Image().Meshes()) {
        EXPECT_EQ(mesh.indexBuffer, nullptr);
        EXPECT_EQ(mesh.vertexBuffer, nullptr);
    }
    handle.RestoreBuffers(recording_);
    EXPECT_TRUE(handle.Image().DeviceBuffersFlag());
    EXPECT_EQ(Calls("CreateIndexBuffer"), 4u);
    for (const model::MeshCommand& mesh : handle.Image().Meshes()) {
        EXPECT_NE(mesh.indexBuffer, nullptr);
        EXPECT_NE(mesh.vertexBuffer, nullptr);
    }
}

TEST_F(ModelDrawTest, ThirtyTwoBonesUpload128Registers)
{
    // Calls from SetUp are dropped, so the scan below sees only this handle's creation and draw.
    recording_->calls.clear();
    auto image = Image(Fixture::Fxm::MakeRecipe("skinned-32"));
    ASSERT_TRUE(image);
    Orrery::FXModelHandle handle(u"skinned", std::move(image), device_);
    handle.Draw(model::DrawParams{}, info_, model::DrawState{});
    bool found = false;
    // The joint matrices go up in one call starting at register 30 with 128 registers, four per
    // bone for 32 bones.
    for (const DeviceCall& c : recording_->calls) {
        if (c.name == "SetVertexShaderConstantF" && c.a == 30) {
            found = true;
            EXPECT_EQ(c.b, 128u);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(Context().jointCount, 32);
}

}  // namespace
}  // namespace pfx::testing
