/*
 * Tests the built-in shader program table: which group and flag-word pairs Find resolves, the
 * vertex layout and constant registers each program has, and the register lookup across a vertex
 * and a pixel constant table. It also links every program on the device and checks deferred
 * creation through Defer and Realize. A register code combines a side bit, vertex or pixel, with
 * the register number, and kConstantAbsent marks a name a program does not declare. The fixture
 * builds a fully created table on the headless device before each test and releases it before the
 * device is torn down.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>

#include "effect/runtime/render/ProgramFlags.h"
#include "effect/runtime/render/ShaderProgramTable.h"
#include "effect/runtime/render/VertexLayouts.h"
#include "host/d3d9/D3DXShader.h"
#include "host/d3d9/PixelShader9.h"
#include "host/d3d9/Program9.h"
#include "host/d3d9/ShaderCode.h"
#include "host/d3d9/VertexShader9.h"
#include "tests/host/d3d9/DeviceFixture.h"

namespace pfx {
namespace {

class ShaderProgramTableTest : public Host::Testing::DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        if (!HasFatalFailure()) {
            table_ = std::make_unique<ShaderProgramTable>();
            // Create makes every program's shaders and declaration on the device right away,
            // unlike the deferred table in the last test.
            table_->Create(device_);
        }
    }
    void TearDown() override
    {
        if (table_) {
            // Released before DeviceFixture::TearDown, while the device that made the table's
            // objects is still alive.
            table_->Release();
        }
        DeviceFixture::TearDown();
    }

    std::unique_ptr<ShaderProgramTable> table_;
};

TEST_F(ShaderProgramTableTest, EntriesFollowTheFlagRules)
{
    // Group 0 resolves 66 flag words and each other group 36; the loop counts non-null Find
    // results over every flag word.
    const int expected[kProgramGroups] = {66, 36, 36, 36, 36, 36};
    for (int group = 0; group < kProgramGroups; ++group) {
        int count = 0;
        for (int flags = 0; flags < kProgramFlagWords; ++flags) {
            count += table_->Find(group, flags) != nullptr;
        }
        EXPECT_EQ(count, expected[group]) << "group " << group;
        // Flag word 0 has no program in any group, 16 has one in every group, and 1 has one only
        // in group 0.
        EXPECT_EQ(table_->Find(group, 0), nullptr);
        EXPECT_NE(table_->Find(group, 16), nullptr);
        EXPECT_EQ(table_->Find(group, 1) != nullptr, group == 0);
    }
    // Group 6 is past the last group, and flag word 128 has no program, so both lookups return
    // null.
    EXPECT_EQ(table_->Find(6, 16), nullptr);
    EXPECT_EQ(table_->Find(0, 128), nullptr);
}

// Group 5 draws with the normal map only for flags 23 and 31; 87 (with fog) is group 0's result
// with specular on the two-layer layout.
TEST_F(ShaderProgramTableTest, GroupFiveUsesTheNormalMapOnlyForItsTwoFlagWords)
{
    EXPECT_EQ(TableProgramLayout(5, 23), VertexLayout::Tangent);
    EXPECT_EQ(TableProgramLayout(5, 31), VertexLayout::Tangent);
    // Flag word 87 in group 5 uses the two-layer layout, not the tangent one.
    EXPECT_EQ(TableProgramLayout(5, 87), VertexLayout::PNCTT);
    const ShaderProgram* fogged = table_->Find(5, 87);
    ASSERT_NE(fogged, nullptr);
    // Here specular is a vertex-side constant at register 10, while the normal-mapped program for
    // flag word 23 declares it on the pixel side at register 0.
    EXPECT_EQ(fogged->Register(ShaderConstant::SpecularColorAndPow), kConstantVertexSide | 10);
    EXPECT_EQ(fogged->Register(ShaderConstant::Texture1Scroll), kConstantAbsent);
    EXPECT_NE(fogged->Register(ShaderConstant::FogArea), kConstantAbsent);
    const ShaderProgram* mapped = table_->Find(5, 23);
    EXPECT_EQ(mapped->Register(ShaderConstant::SpecularColorAndPow), kConstantPixelSide | 0);
    D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
    // Passed in as the array capacity, and set by GetDeclaration to the element count, which
    // includes the end marker.
    UINT count = MAXD3DDECLLENGTH + 1;
    ASSERT_EQ(fogged->declaration->GetDeclaration(elements, &count), D3D_OK);
    EXPECT_EQ(count, 6u);  // position, normal, colour, two coordinate sets, end
    // Element 4, the second coordinate set, uses usage index 3.
    EXPECT_EQ(elements[4].UsageIndex, 3);
}

// Every program's codes: absent, or the one register the name has in every program, on the
// side that declares it.
TEST_F(ShaderProgramTableTest, ConstantCodesAreTheBuiltInRegisters)
{
    struct Expected {
        ShaderConstant constant;
        std::uint32_t code;  // side bit | register
    };
    // Each name maps to one code, shared by every program that declares it.
    const Expected table[] = {
        {ShaderConstant::WorldViewProjMatrix, kConstantVertexSide | 0},
        {ShaderConstant::WorldViewMatrix, kConstantVertexSide | 4},
        {ShaderConstant::WorldViewProjTexMatrix, kConstantVertexSide | 19},
        {ShaderConstant::InverseProjMatrix, kConstantPixelSide | 3},
        {ShaderConstant::JointMatrices, kConstantVertexSide | 30},
        {ShaderConstant::DiffuseColor, kConstantVertexSide | 8},
        {ShaderConstant::ColorScale, kConstantVertexSide | 12},
        {ShaderConstant::OffsetPosition, kConstantVertexSide | 13},
        {ShaderConstant::AmbientLightColor, kConstantVertexSide | 11},
        {ShaderConstant::LightColor, kConstantVertexSide | 14},
        {ShaderConstant::LightDir, kConstantVertexSide | 15},
        {ShaderConstant::EmissionColor, kConstantVertexSide | 9},
        {ShaderConstant::Texture0Scroll, kConstantVertexSide | 16},
        {ShaderConstant::Texture1Scroll, kConstantVertexSide | 17},
        {ShaderConstant::SoftThreshold, kConstantPixelSide | 0},
        {ShaderConstant::PointSpriteScale, kConstantVertexSide | 23},
        {ShaderConstant::FogColor, kConstantPixelSide | 1},
        {ShaderConstant::FogArea, kConstantPixelSide | 2},
    };
    const ShaderConstant undeclared[] = {ShaderConstant::BindShapeMatrix, ShaderConstant::ModelMatrix,
                                         ShaderConstant::WorldMatrix,     ShaderConstant::ProjMatrix,
                                         ShaderConstant::ViewMatrix,      ShaderConstant::CameraDir,
                                         ShaderConstant::ModelVertexCount};
    int declaredFog = 0;
    for (const ShaderProgram& program : table_->records) {
        for (const Expected& expected : table) {
            const std::uint32_t code = program.Register(expected.constant);
            if (expected.constant == ShaderConstant::SpecularColorAndPow) {
                continue;
            }
            EXPECT_TRUE(code == kConstantAbsent || code == expected.code)
                << ShaderConstantName(expected.constant) << " " << std::hex << code;
        }
        const std::uint32_t specular = program.Register(ShaderConstant::SpecularColorAndPow);
        // Specular has two valid codes, vertex register 10 or pixel register 0, depending on the
        // program.
        EXPECT_TRUE(specular == kConstantAbsent || specular == (kConstantVertexSide | 10) ||
                    specular == (kConstantPixelSide | 0));
        // No program in the table may declare these names.
        for (ShaderConstant constant : undeclared) {
            EXPECT_EQ(program.Register(constant), kConstantAbsent) << ShaderConstantName(constant);
        }
        declaredFog += program.Register(ShaderConstant::FogArea) != kConstantAbsent;
    }
    // A soft, reconstructing, fogged program declares the four pixel-side names.
    const ShaderProgram* soft = table_->Find(0, 1 + 8 + 32 + 64);
    ASSERT_NE(soft, nullptr);
    // This group 0 program, flag word 105, carries all four pixel-side names at their table
    // registers.
    EXPECT_EQ(soft->Register(ShaderConstant::InverseProjMatrix), kConstantPixelSide | 3);
    EXPECT_EQ(soft->Register(ShaderConstant::SoftThreshold), kConstantPixelSide | 0);
    EXPECT_EQ(soft->Register(ShaderConstant::FogColor), kConstantPixelSide | 1);
    EXPECT_EQ(soft->Register(ShaderConstant::FogArea), kConstantPixelSide | 2);
    EXPECT_GT(declaredFog, 0);
    // The skinned and point-sprite programs are reached through their own accessors and declare
    // the joint matrices and point-sprite scale at vertex registers 30 and 23.
    EXPECT_EQ(table_->Skinned().Register(ShaderConstant::JointMatrices), kConstantVertexSide | 30);
    EXPECT_EQ(table_->PointSprite().Register(ShaderConstant::PointSpriteScale), kConstantVertexSide | 23);
}

TEST_F(ShaderProgramTableTest, FindConstantRegisterTakesTheVertexSideFirst)
{
    // The vertex code declares A at register 5; the pixel code declares A at register 2 and B at
    // register 7.
    const std::vector<DWORD> both = Host::MakeShaderCode(Host::kVertexShaderVersion3, "//@const A c 5 1\n");
    const std::vector<DWORD> pixel = Host::MakeShaderCode(Host::kPixelShaderVersion3, "//@const A c 2 1\n//@const B c 7 1\n");
    ID3DXConstantTable* vertexTable = nullptr;
    ID3DXConstantTable* pixelTable = nullptr;
    ASSERT_EQ(D3DXGetShaderConstantTable(both.data(), &vertexTable), D3D_OK);
    ASSERT_EQ(D3DXGetShaderConstantTable(pixel.data(), &pixelTable), D3D_OK);
    // A is found on both sides, so it gets both side bits but the vertex register, 5, not the
    // pixel register 2.
    EXPECT_EQ(ShaderProgram::FindConstantRegister(vertexTable, pixelTable, "A"),
              kConstantVertexSide | kConstantPixelSide | 5);
    EXPECT_EQ(ShaderProgram::FindConstantRegister(vertexTable, pixelTable, "B"), kConstantPixelSide | 7);
    // A name that neither table declares gives kConstantAbsent.
    EXPECT_EQ(ShaderProgram::FindConstantRegister(vertexTable, pixelTable, "C"), kConstantAbsent);
    // Both constant tables were returned with a reference, which the test releases.
    vertexTable->Release();
    pixelTable->Release();
}

// Pairs link at their first draw; here every one of the 249 is linked on the device's context.
TEST_F(ShaderProgramTableTest, EveryProgramLinks)
{
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);  // makes the context current here
    int linked = 0;
    for (ShaderProgram& program : table_->records) {
        ASSERT_NE(program.vertexShader, nullptr);
        ASSERT_NE(program.pixelShader, nullptr);
        ASSERT_NE(program.declaration, nullptr);
        // PairProgram gives the program object that links this vertex shader with this pixel
        // shader.
        Host::Program9* pair = static_cast<Host::VertexShader9*>(program.vertexShader)
                                   ->PairProgram(static_cast<Host::PixelShader9*>(program.pixelShader));
        ASSERT_NE(pair, nullptr);
        // A zero result means preparing failed, and the build log is printed with the failure.
        EXPECT_NE(pair->PrepareGl(D3DCMP_ALWAYS), 0u) << pair->BuildLog();
        // A program counts only if it prepares with an empty build log, so every record must link
        // without messages.
        linked += pair->BuildLog().empty();
    }
    EXPECT_EQ(linked, ShaderProgramTable::kRecords);
}

// A deferred table has the same entries and registers and nothing on the device until a program
// is realised; a released one never creates.
TEST_F(ShaderProgramTableTest, DeferredProgramsMakeTheirObjectsAtTheirFirstRealize)
{
    ShaderProgramTable deferred;
    // Defer fills the entries and registers without making any device objects.
    deferred.Defer(device_);
    for (int i = 0; i < ShaderProgramTable::kEntries; ++i) {
        // The deferred table and the created table must resolve the same entry slots.
        EXPECT_EQ(deferred.entries[i] != nullptr, table_->entries[i] != nullptr) << i;
    }
    for (int r = 0; r < ShaderProgramTable::kRecords; ++r) {
        const ShaderProgram& program = deferred.records[r];
        EXPECT_TRUE(std::equal(std::begin(program.registers), std::end(program.registers),
                               std::begin(table_->records[r].registers)))
            << r;
        EXPECT_EQ(program.vertexShader, nullptr);
        EXPECT_EQ(program.pixelShader, nullptr);
        EXPECT_EQ(program.declaration, nullptr);
    }
    const ShaderProgram* soft = deferred.Find(0, 1 + 8 + 32 + 64);
    ASSERT_NE(soft, nullptr);
    // Realize makes the shaders and declaration on the device the table was deferred with.
    soft->Realize();
    EXPECT_NE(soft->vertexShader, nullptr);
    EXPECT_NE(soft->pixelShader, nullptr);
    EXPECT_NE(soft->declaration, nullptr);
    IDirect3DVertexShader9* made = soft->vertexShader;
    // A second Realize keeps the objects made by the first rather than making new ones.
    soft->Realize();
    EXPECT_EQ(soft->vertexShader, made);
    // Realizing one program leaves the others, such as the point-sprite program, unmade.
    EXPECT_EQ(deferred.PointSprite().vertexShader, nullptr);
    deferred.Release();
    // Release clears the objects of programs that were realized.
    EXPECT_EQ(soft->vertexShader, nullptr);
    deferred.PointSprite().Realize();
    // After Release, Realize makes nothing.
    EXPECT_EQ(deferred.PointSprite().vertexShader, nullptr);
}

}  // namespace
}  // namespace pfx
