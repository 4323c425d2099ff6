/*
 * Tests IFSMeshLayout against RecordingGraphics, which is installed as the global graphics
 * instance for each test. The owning layer is "mesh" at (30, 40) with a 64 by 64 fake image. The
 * tests cover the saved record, Resize limits, and how Update and Render turn the vertex and index
 * lists into recorded draws. They also cover how scripts reach the lists through per-element
 * tables once Bind has run, and which device states Render puts back. Vertex decodes the raw bytes
 * of the last recorded draw.
 */
#include "zan/view/IFSMeshLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/zan/support/PlayerTestKit.h"
#include "support/zan/RecordingGraphics.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/document/Layer.h"

namespace {

using Zan::IFSMeshLayout;
using Zan::Layer;
using Zan::Testing::FakeTexture;
using Zan::Testing::Machine;
using Zan::Testing::RecordingGraphics;

// A layer "mesh" at (30, 40) with an image and a mesh layout it owns.
class IFSMeshLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The earlier instance is saved so that TearDown can put it back.
        previous_ = Zan::GraphicsInstance();
        Zan::GraphicsInstance() = &fake_;
        auto* image = new Zan::ImageResource();
        image->texture = FakeTexture::Handle(64, 64);
        image->src_width = 64;
        image->src_height = 64;
        layer_ = Layer::CreateShared();
        layer_->stName = "mesh";
        layer_->dst_x = 30;
        layer_->dst_y = 40;
        // Held gives up the creator's count, so the layer's handle becomes the image's owner.
        layer_->SetResource(Zan::Testing::Held(image));
        layout_ = std::make_shared<IFSMeshLayout>();
        // The layout has its owner from the start, so tests that never call Bind can still update
        // and render it.
        layout_->SetOwner(layer_);
    }
    void TearDown() override
    {
        // The layer owns itself until ReleaseSelf. Without this call the layer and its image would
        // outlive the test.
        layer_->ReleaseSelf();
        Zan::GraphicsInstance() = previous_;
    }

    // The layer bound to the root table with the layout as its "layout".
    void Bind()
    {
        // The key frame carries the layout and the layer position, and it is selected for frame 0.
        // The layer and the layout are then bound, so scripts reach the layout as mesh.layout.
        auto* key = new Zan::KeyFrame();
        key->layout = layout_;
        key->layerX = 30;
        key->layerY = 40;
        layer_->keys.emplace_back(key);
        layer_->SelectKeyForFrame(0, {});
        ASSERT_EQ(layer_->BindToScript(Sqrat::RootTable(machine_.Vm())), S_OK);
        ASSERT_EQ(layout_->BindToScript(), S_OK);
    }

    // Vertex i of the last draw: x, y, z, rhw, then the colour as bits, u, v.
    std::vector<float> Vertex(std::size_t i)
    {
        // Each vertex is 28 bytes, seven 4-byte fields. The colour at byte 16 is read as an
        // integer and then converted to float so it fits in the same vector. For example,
        // 0xFFFFFFFF becomes 4294967296.0f, and the expected values go through the same
        // conversion.
        const RecordingGraphics::Draw& draw = fake_.draws.back();
        std::vector<float> values;
        for (std::size_t field = 0; field < 7; ++field)
            values.push_back(field == 4 ? static_cast<float>(fake_.Read<std::uint32_t>(draw, i * 28 + 16))
                                        : fake_.Read<float>(draw, i * 28 + field * 4));
        return values;
    }

    Machine machine_;
    RecordingGraphics fake_;
    Zan::IGraphics* previous_ = nullptr;
    std::shared_ptr<Layer> layer_;
    std::shared_ptr<IFSMeshLayout> layout_;
};

TEST_F(IFSMeshLayoutTest, RecordKeepsThePropertiesAndLeavesTheMeshOut)
{
    // The class id must stay at this fixed value, or saved documents would name another class.
    EXPECT_EQ(IFSMeshLayout::ClassBinder().ClassId(), 0xBBB44DB9u);
    Zan::MemoryFileIO stream;
    ASSERT_TRUE(layout_->Save(&stream));
    // A fresh layout's record must match the test-side writer's default record byte for byte.
    EXPECT_EQ(stream.Bytes(), ZanFixture::MeshLayoutRecord().Bytes());

    // After a resize and three property changes, the record differs only in those properties. No
    // vertex or index data is saved.
    layout_->Resize(3, 3);
    layout_->textureFilter = 1;
    layout_->use_rhw = false;
    layout_->roll_z = 45.0f;
    Zan::MemoryFileIO filled;
    ASSERT_TRUE(layout_->Save(&filled));
    ZanFixture::Record expected = ZanFixture::MeshLayoutRecord();
    expected.Set(ZanFixture::Int("textureFilter", 1))
        .Set(ZanFixture::Bool("use_rhw", false))
        .Set(ZanFixture::Float("roll.z", 45.0f));
    EXPECT_EQ(filled.Bytes(), expected.Bytes());

    IFSMeshLayout loaded;
    filled.Rewind();
    // The stream is not rewound between the two loads. For the version 1 load to succeed, the
    // rejected version 2 load must read nothing, and use_rhw keeps its default.
    EXPECT_FALSE(loaded.Load(&filled, 2));
    EXPECT_TRUE(loaded.use_rhw);
    ASSERT_TRUE(loaded.Load(&filled, 1));
    EXPECT_EQ(loaded.textureFilter, 1);
    EXPECT_FALSE(loaded.use_rhw);
    EXPECT_EQ(loaded.roll_z, 45.0f);
    // The mesh lists are not part of the record, so the loaded layout has none.
    EXPECT_EQ(loaded.VertexCount(), 0);
    EXPECT_EQ(loaded.IndexCount(), 0);

    // Every cut of the record fails or reads without a crash; the empty stream fails.
    const std::vector<std::uint8_t> bytes = expected.Bytes();
    Zan::MemoryFileIO empty;
    EXPECT_FALSE(IFSMeshLayout().Load(&empty, 1));
    // Tries every prefix length from 1 up to one short of the whole record. The result is ignored,
    // because only the absence of a crash is checked.
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
        Zan::MemoryFileIO part(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + cut));
        IFSMeshLayout partial;
        partial.Load(&part, 1);
    }
}

TEST_F(IFSMeshLayoutTest, ANewMeshDrawsNothingAndThreeSlotsDrawOneWhiteTriangleAtTheOrigin)
{
    // A new layout has no lists. Update and Render still succeed but record no draw.
    ASSERT_EQ(layout_->Update(), S_OK);
    ASSERT_EQ(layout_->Render(5, 6), S_OK);
    EXPECT_TRUE(fake_.draws.empty());

    // Three zeroed vertices and three zeroed slots give one triangle. Every corner sits at the
    // layer position plus the render offset, (30+5, 40+6) = (35, 46), with z 0, rhw 1, white and
    // uv 0.
    ASSERT_TRUE(layout_->Resize(3, 3));
    ASSERT_EQ(layout_->Update(), S_OK);
    ASSERT_EQ(layout_->Render(5, 6), S_OK);
    ASSERT_EQ(fake_.draws.size(), 1u);
    const RecordingGraphics::Draw& draw = fake_.draws.back();
    EXPECT_EQ(draw.type, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draw.primitives, 1u);
    EXPECT_EQ(draw.stride, 28u);
    EXPECT_EQ(draw.fvf, 0x144u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(Vertex(i), (std::vector<float>{35, 46, 0, 1, static_cast<float>(0xFFFFFFFFu), 0, 0})) << i;
    // A second draw before the next update lands in the same place.
    ASSERT_EQ(layout_->Render(5, 6), S_OK);
    // Rendering again without Update gives the same x, so offsets do not pile up between draws.
    EXPECT_EQ(Vertex(0)[0], 35.0f);
    // The projection offset is moved during the draw and put back.
    EXPECT_EQ(fake_.offsetX, 0.0f);
    EXPECT_EQ(fake_.offsetY, 0.0f);
}

TEST_F(IFSMeshLayoutTest, ResizeRefusesNegativeAndHugeCountsAndKeepsTheLists)
{
    // Starts from counts 4 and 6, so the refused cases can be seen to keep them.
    ASSERT_TRUE(layout_->Resize(4, 6));
    struct Case {
        std::int64_t vertices, indices;
        bool accepted;
    };
    // The counts are int64, so kMaxCount+1 fits. Negative counts and counts one over the maximum
    // are refused, while (0, 0) is accepted and empties both lists.
    for (const Case& c : {Case{-1, 3, false}, Case{3, -1, false}, Case{IFSMeshLayout::kMaxCount + 1, 3, false},
                          Case{3, IFSMeshLayout::kMaxCount + 1, false}, Case{0, 0, true}}) {
        const int vertices = layout_->VertexCount();
        const int indices = layout_->IndexCount();
        EXPECT_EQ(layout_->Resize(c.vertices, c.indices), c.accepted) << c.vertices << " " << c.indices;
        if (!c.accepted) {
            EXPECT_EQ(layout_->VertexCount(), vertices);
            EXPECT_EQ(layout_->IndexCount(), indices);
        }
    }
    EXPECT_EQ(layout_->VertexCount(), 0);
}

TEST_F(IFSMeshLayoutTest, ScriptsFillTheListsThroughTheElementTables)
{
    Bind();
    // Each pair is a script and the error Run should return, where "" means success. With 4
    // vertices and 7 slots, x[5] and x[-1] are out of range: reads give 0.0 and writes are
    // dropped. u and v go up to slot 6, diffuse -1 reads back as 0xFFFFFFFF, and index[4] = 99
    // names no vertex.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"assert(mesh.layout.Resize(4, 7));", ""},
        {"assert(mesh.layout.x[5] == 0.0); mesh.layout.x[5] = 9.0; assert(mesh.layout.x[5] == 0.0);", ""},
        {"assert(mesh.layout.x[-1] == 0.0);", ""},
        // Texture coordinates belong to index slots: 6 is in range though there are 4 vertices.
        {"mesh.layout.u[6] = 0.25; assert(mesh.layout.u[6] == 0.25); assert(mesh.layout.u[7] == 0.0);", ""},
        {"mesh.layout.x[1] = 100; mesh.layout.y[1] = 10.5; mesh.layout.z[1] = 2;", ""},
        {"assert(mesh.layout.diffuse[0] == 0xFFFFFFFF); mesh.layout.diffuse[0] = 0xFF00FF00;", ""},
        {"mesh.layout.diffuse[1] = -1; assert(mesh.layout.diffuse[1] == 0xFFFFFFFF);", ""},
        {"mesh.layout.index[0] = 1; mesh.layout.index[3] = 1; mesh.layout.index[4] = 99;", ""},
        {"mesh.layout.v[3] = 0.5;", ""},
        {"mesh.layout.x[0] = \"a\";", "Invalid arguments."},
        {"mesh.layout.x.nothing;", "the index 'nothing' does not exist"},
        {"mesh.alpha = 0.25; mesh.layout.use_rhw = true; mesh.layout.textureFilter = 1;", ""},
        {"assert(mesh.layout.colorR == null);", "the index 'colorR' does not exist"},
    };
    for (const auto& [source, error] : cases)
        EXPECT_EQ(machine_.Run(source), error) << source;
    // mesh.alpha is an alias for the layout's alpha, so the script's write is seen here.
    EXPECT_EQ(layout_->alpha, 0.25f);
    EXPECT_EQ(layout_->textureFilter, 1);

    ASSERT_EQ(layout_->Update(), S_OK);
    ASSERT_EQ(layout_->Render(0, 0), S_OK);
    ASSERT_EQ(fake_.draws.size(), 1u);
    // Seven slots draw two triangles; the last slot is left out.
    EXPECT_EQ(fake_.draws.back().primitives, 2u);
    // Slot 0 names vertex 1, so at render (0, 0) it is at (100+30, 10.5+40, 2) = (130, 50.5, 2).
    // Its colour comes from slot 0's own diffuse value. Slot 3 also names vertex 1 but keeps the
    // default white and its own v of 0.5. Slot 4 names 99, so it falls back to the layer position
    // (30, 40).
    EXPECT_EQ(Vertex(0), (std::vector<float>{130, 50.5f, 2, 1, static_cast<float>(0xFF00FF00u), 0, 0}));
    // Two slots naming one position keep their own coordinates and colours.
    EXPECT_EQ(Vertex(3), (std::vector<float>{130, 50.5f, 2, 1, static_cast<float>(0xFFFFFFFFu), 0, 0.5f}));
    // A slot naming no position takes the origin.
    EXPECT_EQ(Vertex(4), (std::vector<float>{30, 40, 0, 1, static_cast<float>(0xFFFFFFFFu), 0, 0}));
    // textureFilter 1, set by the script, shows up as this recorded sampler call.
    EXPECT_NE(std::find(fake_.calls.begin(), fake_.calls.end(), "SetSamplerState(0,5,2)"), fake_.calls.end());
}

TEST_F(IFSMeshLayoutTest, TablesThatOutliveTheirLayoutRaiseAnError)
{
    Bind();
    // The table kept in xs still works after a resize.
    ASSERT_EQ(machine_.Run("xs <- mesh.layout.x; mesh.layout.Resize(2, 3); xs[0] = 4.0; assert(xs[0] == 4.0);"), "");
    // Drops the key frame's and the fixture's references to the layout. The script table then
    // outlives the layout it belonged to.
    layer_->keys.clear();
    layout_.reset();
    EXPECT_EQ(machine_.Run("xs[0];"), "the layout of this table is gone");
    EXPECT_EQ(machine_.Run("xs[0] = 1.0;"), "the layout of this table is gone");
    // The layer's alias variables no longer reach the layout's values.
    EXPECT_EQ(machine_.Run("assert(mesh.alpha == null);"), "");
}

TEST_F(IFSMeshLayoutTest, ThePipelineFormatLeavesTheVerticesAndMovesOnlyTheProjection)
{
    // With use_rhw off, the vertex format changes and vertices stay unshifted (x is 0). The layer
    // position goes into the projection offset instead, which is set before the draw and put back
    // to (1, 2) afterwards.
    layout_->use_rhw = false;
    layout_->Resize(3, 3);
    ASSERT_EQ(layout_->Update(), S_OK);
    fake_.offsetX = 1.0f;
    fake_.offsetY = 2.0f;
    fake_.calls.clear();
    ASSERT_EQ(layout_->Render(5, 6), S_OK);
    EXPECT_EQ(fake_.draws.back().fvf, 0x4142u);
    EXPECT_EQ(Vertex(0)[0], 0.0f);
    EXPECT_EQ(fake_.offsetX, 1.0f);
    EXPECT_EQ(fake_.offsetY, 2.0f);
    // The offset set for the draw: the old one plus the world position and the call's offset.
    const auto draw = std::find_if(fake_.calls.begin(), fake_.calls.end(),
                                   [](const std::string& call) { return call.rfind("DrawPrimitiveUP", 0) == 0; });
    ASSERT_NE(draw, fake_.calls.end());
    EXPECT_NE(std::find(fake_.calls.begin(), draw, "SetProjectionOffset"), draw);
}

TEST_F(IFSMeshLayoutTest, RenderRestoresStatesAndFailsWithoutAnImage)
{
    layout_->Resize(3, 3);
    ASSERT_EQ(layout_->Update(), S_OK);
    // Sets distinctive prior values so the test can see that Render restores them.
    fake_.renderStates[D3DRS_SRCBLEND] = 11;
    fake_.renderStates[D3DRS_DESTBLEND] = 12;
    fake_.renderStates[D3DRS_BLENDOP] = 13;
    fake_.renderStates[D3DRS_ALPHABLENDENABLE] = 0;
    fake_.renderStates[D3DRS_LIGHTING] = 1;
    fake_.renderStates[D3DRS_ZENABLE] = 1;
    fake_.samplerStates[{0, D3DSAMP_MAGFILTER}] = 3;
    fake_.samplerStates[{0, D3DSAMP_MINFILTER}] = 3;
    fake_.samplerStates[{0, D3DSAMP_MIPFILTER}] = 0;
    fake_.calls.clear();
    ASSERT_EQ(layout_->Render(0, 0), S_OK);
    EXPECT_NE(std::find(fake_.calls.begin(), fake_.calls.end(), "SetSamplerState(0,5,1)"), fake_.calls.end());
    EXPECT_NE(std::find(fake_.calls.begin(), fake_.calls.end(), "SetBlendMode(1)"), fake_.calls.end());
    EXPECT_EQ(fake_.renderStates[D3DRS_SRCBLEND], 11u);
    EXPECT_EQ(fake_.renderStates[D3DRS_DESTBLEND], 12u);
    EXPECT_EQ(fake_.renderStates[D3DRS_BLENDOP], 13u);
    EXPECT_EQ(fake_.renderStates[D3DRS_ALPHABLENDENABLE], 0u);
    EXPECT_EQ(fake_.renderStates[D3DRS_LIGHTING], 1u);
    // Depth testing is expected to be off after Render, not back at its earlier 1.
    EXPECT_EQ(fake_.renderStates[D3DRS_ZENABLE], 0u);
    EXPECT_EQ((fake_.samplerStates[{0, D3DSAMP_MAGFILTER}]), 3u);
    EXPECT_EQ((fake_.samplerStates[{0, D3DSAMP_MIPFILTER}]), 0u);

    // An invisible layer still returns S_OK from both calls.
    layer_->visible = false;
    EXPECT_EQ(layout_->Update(), S_OK);
    EXPECT_EQ(layout_->Render(0, 0), S_OK);
    layer_->visible = true;
    // Without a resource, both Update and Render return E_FAIL. So do SetOwner(nullptr) and Update
    // on an ownerless layout.
    layer_->resource.reset();
    EXPECT_EQ(layout_->Update(), E_FAIL);
    EXPECT_EQ(layout_->Render(0, 0), E_FAIL);
    EXPECT_EQ(IFSMeshLayout().SetOwner(nullptr), E_FAIL);
    EXPECT_EQ(IFSMeshLayout().Update(), E_FAIL);
}

TEST_F(IFSMeshLayoutTest, AClonesKeepsTheMeshButNotTheScriptTables)
{
    Bind();
    ASSERT_EQ(machine_.Run("mesh.layout.Resize(3, 3); mesh.layout.x[2] = 7.0;"), "");
    // The clone keeps the counts and element values, but its member tables are null: script tables
    // are not shared with the copy.
    auto clone = std::static_pointer_cast<IFSMeshLayout>(layout_->Clone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->IndexCount(), 3);
    EXPECT_EQ(clone->GetElement(IFSMeshLayout::kX, 2), 7.0);
    EXPECT_TRUE(clone->MemberTable(IFSMeshLayout::kX).IsNull());
}

}  // namespace
