#include "ModelFixture.h"
#include "host/d3d9/D3D9.h"
#include "platform/model/Mesh.h"
#include "platform/model/Take.h"
#include "platform/model/TakePlayer.h"
#include "platform/model/player/MeshPlayer.h"
#include "tools/bytewriter/ByteWriter.h"
#include "tools/modelfiles/TakeFileWriter.h"

namespace ModelTesting {
namespace {

constexpr std::uint32_t kClear = 0xFF000000u;
constexpr std::uint32_t kTextureBgra = 0xFF20C040u;  // bytes B 0x40, G 0xC0, R 0x20, A 0xFF
constexpr std::uint32_t kDrawn = 0xFF20C040u;         // the same colour as 0xAARRGGBB
constexpr int kTolerance = 2;

bool Near(std::uint32_t a, std::uint32_t b)
{
    return GX4::Testing::ColorNear(a, b, kTolerance);
}

class SkinnedQuadPixelTest : public ModelFixture {
protected:
    // A quad over the middle of the screen, every vertex bound wholly to the bone "Bone"; a
    // take that moves the bone half a screen to the right over ten frames.
    void SetUp() override
    {
        ModelFixture::SetUp();
        if (HasFatalFailure())
            return;
        mesh_ = LoadMesh("skinned-quad.mesh",
                         SkinnedQuadMesh(-0.5f, 0.5f, 0.5f, -0.5f, WriteTexturedMaterial("skin", kTextureBgra), 4));
        ASSERT_TRUE(mesh_);

        Fixture::TakeFileSpec takeSpec;
        takeSpec.clipNames = {{"move", 0}};
        takeSpec.clipLengths = {20};
        takeSpec.root.name = "root";
        Fixture::TakeNodeSpec bone;
        bone.name = "Bone";
        bone.animated = true;
        bone.clips = {{Fixture::VectorCurve({0, 10}, {{0, 0, 0}, {1, 0, 0}}),
                       Fixture::RotationCurve({0}, {{0, 0, 0, 1}}), Fixture::VectorCurve({0}, {{1, 1, 1}})}};
        takeSpec.root.children = {bone};
        const std::string takePath = folder_.Path("move.take");
        ASSERT_TRUE(Fixture::WriteFile(takePath, Fixture::WriteTakeFile(takeSpec)));
        ASSERT_TRUE(takePlayer_.AddTake(graphics_->LoadTake(takePath.c_str())));
        takePlayer_.Build();
        takePlayer_.SetTake(0, nullptr, false);
        player_.Build(mesh_, &takePlayer_);
    }

    // Poses the take at frame, draws the player with clip space as the view-projection and
    // reads the frame back.
    Host::RgbaImage DrawAt(std::uint32_t frame)
    {
        takePlayer_.Advance(frame);
        takePlayer_.UpdateMatrices();
        player_.UpdateMatrices();
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        context_->SetViewProjection(&identity);
        context_->ResetRenderState();
        context_->SetCulling(D3DCULL_NONE);
        context_->SetZTest(false);
        context_->SetAlphaBlend(false);
        EXPECT_TRUE(context_->BeginScene());
        player_.Render();
        context_->EndScene();
        return ReadBack();
    }

    std::shared_ptr<GX4::_Mesh> mesh_;
    GX4::TakePlayer takePlayer_;
    GX4::MeshPlayer player_;
};

TEST_F(SkinnedQuadPixelTest, TheBonePosesTheQuad)
{
    // Frame 0: the quad covers the middle half, x from 16 to 48 and y from 12 to 36.
    auto image = DrawAt(0);
    EXPECT_EQ(context_->draws.size(), 1u);
    EXPECT_PRED2(Near, image.At(32, 24), kDrawn);
    EXPECT_PRED2(Near, image.At(20, 14), kDrawn);
    EXPECT_PRED2(Near, image.At(8, 24), kClear);
    EXPECT_PRED2(Near, image.At(56, 24), kClear);
    EXPECT_PRED2(Near, image.At(32, 4), kClear);

    // Frame 5: the bone has moved half a unit right, a quarter of the screen: x from 32 to 64.
    image = DrawAt(5);
    EXPECT_PRED2(Near, image.At(24, 24), kClear);
    EXPECT_PRED2(Near, image.At(40, 24), kDrawn);
    EXPECT_PRED2(Near, image.At(60, 30), kDrawn);
    EXPECT_PRED2(Near, image.At(40, 4), kClear);
}

TEST_F(SkinnedQuadPixelTest, ColourTintsTheTexture)
{
    player_.SetColor(0xFF000000u | 0x00FF00u);
    const auto image = DrawAt(0);
    EXPECT_PRED2(Near, image.At(32, 24), 0xFF00C000u);
}

}  // namespace
}  // namespace ModelTesting
