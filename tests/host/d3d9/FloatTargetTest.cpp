/*
 * Checks that one point draw fills two half-float targets at once, with the vertex stage sampling
 * a float map and the pixel stage an L8 volume, and that values outside 0..1 survive. SetUp skips
 * when the caps lack these features, then builds the shaders, the declaration, both 4 x 4 targets
 * and the map. The drawing tests call MakeVolume, FillMap and DrawPoints in that order, then Read
 * pulls targets back as floats. TearDown unbinds everything before releasing, and checks each
 * pointer because set-up may stop early.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DeviceFixture.h"
#include "host/d3d9/D3D9TestHooks.h"
#include "host/d3d9/ShaderCode.h"

namespace Host::Testing {
namespace {

// Points on texel centres of a 4 x 4 target; the vertex stage may read a float map (vertex
// sampler 0) and a volume (pixel sampler 1) feeds the second target.
constexpr const char* kVertex = R"(//@const Moves c 0 1
//@const $u_Map s 0 1
uniform vec4 vsC[256];
uniform sampler2D _u_Map;
in vec2 inTexCoord0;
out vec2 uv;
out vec4 fetched;
void main()
{
    fetched = textureLod(_u_Map, inTexCoord0, 0.0);
    vec2 at = inTexCoord0 + fetched.xy * vsC[0].x;
    gl_Position = vec4(at.x * 2.0 - 1.0, 1.0 - at.y * 2.0, 0.0, 1.0);
    D3D_POINT_SIZE(1.0);
    uv = inTexCoord0;
}
)";
// Target 0 gets the point's uv with -1.5 and 1000, values a 0..1 target would clamp; target 1 gets
// the volume's red at depth psC[0].x and the z the vertex stage fetched.
constexpr const char* kPixel = R"(//@const $u_Volume s 1 1
//@const Slice c 0 1
uniform vec4 psC[224];
uniform sampler3D _u_Volume;
in vec2 uv;
in vec4 fetched;
out vec4 outColor;
out vec4 outColor1;
void main()
{
    outColor = vec4(uv, -1.5, 1000.0);
    outColor1 = vec4(texture(_u_Volume, vec3(uv, psC[0].x)).r, fetched.z, 0.25, 1.0);
}
)";

class FloatTargetTest : public DeviceFixture {
protected:
    // Side of every target, of the map and of the volume; one point is drawn per texel.
    static constexpr UINT kSide = 4;

    void SetUp() override
    {
        DeviceFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        D3DCAPS9 caps{};
        device_->GetDeviceCaps(&caps);
        // GTEST_SKIP returns from SetUp and skips the body, but TearDown still runs.
        if (caps.MaxVertexTextureSamplers < 4 || caps.NumSimultaneousRTs < 2 || !caps.FloatTargetPairs ||
            caps.MaxVolumeExtent < 32) {
            GTEST_SKIP() << "the OpenGL driver lacks vertex textures, two float targets or volumes";
        }
        const std::vector<DWORD> vertex = MakeShaderCode(kVertexShaderVersion3, kVertex);
        const std::vector<DWORD> pixel = MakeShaderCode(kPixelShaderVersion3, kPixel);
        ASSERT_EQ(device_->CreateVertexShader(vertex.data(), &vertexShader_), D3D_OK);
        ASSERT_EQ(device_->CreatePixelShader(pixel.data(), &pixelShader_), D3D_OK);
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            D3DDECL_END(),
        };
        ASSERT_EQ(device_->CreateVertexDeclaration(elements, &declaration_), D3D_OK);
        for (IDirect3DTexture9*& target : targets_) {
            // Half floats hold every value compared exactly (uv steps of 0.125, -1.5, 1000, 7.5)
            // without rounding; only the L8 value needs a tolerance.
            ASSERT_EQ(device_->CreateTexture(kSide, kSide, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A16B16G16R16F,
                                             D3DPOOL_DEFAULT, &target, nullptr),
                      D3D_OK);
        }
        // The map the vertex stage reads: zero everywhere (A32B32G32R32F, managed).
        ASSERT_EQ(device_->CreateTexture(kSide, kSide, 1, 0, D3DFMT_A32B32G32R32F, D3DPOOL_MANAGED, &map_, nullptr),
                  D3D_OK);
    }

    void TearDown() override
    {
        if (device_) {
            // Target 0 returns to the back buffer and target 1 to null before the objects below
            // are released.
            device_->SetVertexShader(nullptr);
            device_->SetPixelShader(nullptr);
            device_->SetVertexDeclaration(nullptr);
            device_->SetTexture(D3DVERTEXTEXTURESAMPLER0, nullptr);
            device_->SetTexture(1, nullptr);
            IDirect3DSurface9* back = nullptr;
            device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
            device_->SetRenderTarget(0, back);
            device_->SetRenderTarget(1, nullptr);
            if (back) {
                back->Release();
            }
        }
        // A pointer stays null when SetUp stopped early or a test made no volume.
        for (ID3D9Unknown* object : std::initializer_list<ID3D9Unknown*>{vertexShader_, pixelShader_, declaration_,
                                                                        targets_[0], targets_[1], map_, volume_}) {
            if (object) {
                object->Release();
            }
        }
        DeviceFixture::TearDown();
    }

    // Writes (x, y, z, 1) into every texel, stepping rows by the locked pitch; the tests rely on
    // float 0 reaching fetched.x and float 2 reaching fetched.z.
    void FillMap(float x, float y, float z)
    {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(map_->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (UINT row = 0; row < kSide; ++row) {
            auto* texel = reinterpret_cast<float*>(static_cast<std::uint8_t*>(locked.pBits) + row * locked.Pitch);
            for (UINT column = 0; column < kSide; ++column) {
                texel[column * 4 + 0] = x;
                texel[column * 4 + 1] = y;
                texel[column * 4 + 2] = z;
                texel[column * 4 + 3] = 1.0f;
            }
        }
        map_->UnlockRect(0);
    }

    // Point (column j, row i) has uv ((0.5 + j) / 4, (0.5 + i) / 4), which the vertex stage turns
    // into that texel's centre: j = 0 gives 0.125, clip x -0.75, pixel x 0.5 in the 4-wide
    // viewport.
    void DrawPoints(float moves, float slice)
    {
        std::vector<float> points;
        for (UINT i = 0; i < kSide; ++i) {
            for (UINT j = 0; j < kSide; ++j) {
                points.push_back((0.5f + static_cast<float>(j)) / kSide);
                points.push_back((0.5f + static_cast<float>(i)) / kSide);
            }
        }
        IDirect3DSurface9* surfaces[2] = {};
        for (int i = 0; i < 2; ++i) {
            targets_[i]->GetSurfaceLevel(0, &surfaces[i]);
            device_->SetRenderTarget(static_cast<DWORD>(i), surfaces[i]);
        }
        // No depth surface is bound, so depth testing is off and every point lands.
        device_->SetDepthStencilSurface(nullptr);
        const D3DVIEWPORT9 viewport{0, 0, kSide, kSide, 0.0f, 1.0f};
        device_->SetViewport(&viewport);
        device_->SetRenderState(D3DRS_ZENABLE, FALSE);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // Texels no point reaches stay (0, 0, 0, 0); the moving test checks this through alpha.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device_->SetVertexDeclaration(declaration_);
        device_->SetVertexShader(vertexShader_);
        device_->SetPixelShader(pixelShader_);
        device_->SetTexture(D3DVERTEXTEXTURESAMPLER0, map_);
        device_->SetSamplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device_->SetSamplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device_->SetSamplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        device_->SetTexture(1, volume_);
        device_->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device_->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device_->SetSamplerState(1, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        // moves scales the map's xy offset in the vertex stage; slice is the volume's z in the
        // pixel stage.
        const float c[4] = {moves, 0, 0, 0};
        device_->SetVertexShaderConstantF(0, c, 1);
        const float s[4] = {slice, 0, 0, 0};
        device_->SetPixelShaderConstantF(0, s, 1);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, kSide * kSide, points.data(), 8), D3D_OK);
        for (IDirect3DSurface9* surface : surfaces) {
            surface->Release();
        }
    }

    // Level 0 comes back as four floats per texel, row-major; EXPECT is used because gtest's fatal
    // assertions need a void function.
    std::vector<float> Read(IDirect3DTexture9* texture)
    {
        IDirect3DSurface9* surface = nullptr;
        texture->GetSurfaceLevel(0, &surface);
        std::vector<float> rgba;
        UINT width = 0;
        UINT height = 0;
        EXPECT_TRUE(D3D9TestHooks::ReadFloatPixels(device_, surface, rgba, width, height));
        EXPECT_EQ(width, kSide);
        EXPECT_EQ(height, kSide);
        surface->Release();
        return rgba;
    }

    // Makes a 4 x 4 x 4 L8 volume in which each value read names its slice and column, e.g. 21
    // from slice 2, column 1.
    void MakeVolume()
    {
        ASSERT_EQ(device_->CreateVolumeTexture(kSide, kSide, kSide, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &volume_, nullptr),
                  D3D_OK);
        D3DLOCKED_BOX box{};
        ASSERT_EQ(volume_->LockBox(0, &box, nullptr, 0), D3D_OK);
        // The fill indexes z * 16 + y * 4 + x, which holds only for the tight pitches asserted
        // here.
        ASSERT_EQ(box.RowPitch, static_cast<INT>(kSide));
        ASSERT_EQ(box.SlicePitch, static_cast<INT>(kSide * kSide));
        auto* bytes = static_cast<std::uint8_t*>(box.pBits);
        // Texel (x, y, z) = 10 z + x.
        for (UINT z = 0; z < kSide; ++z) {
            for (UINT y = 0; y < kSide; ++y) {
                for (UINT x = 0; x < kSide; ++x) {
                    bytes[z * box.SlicePitch + y * box.RowPitch + x] = static_cast<std::uint8_t>(10 * z + x);
                }
            }
        }
        ASSERT_EQ(volume_->UnlockBox(0), D3D_OK);
    }

    IDirect3DVertexShader9* vertexShader_ = nullptr;
    IDirect3DPixelShader9* pixelShader_ = nullptr;
    IDirect3DVertexDeclaration9* declaration_ = nullptr;
    // The tests expect outColor in target 0 and outColor1 in target 1.
    IDirect3DTexture9* targets_[2] = {};
    IDirect3DTexture9* map_ = nullptr;
    IDirect3DVolumeTexture9* volume_ = nullptr;
};

TEST_F(FloatTargetTest, TheDeviceReportsWhatItsDriverOffers)
{
    D3DCAPS9 caps{};
    ASSERT_EQ(device_->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_GE(caps.MaxVertexTextureSamplers, 4u);
    EXPECT_GE(caps.NumSimultaneousRTs, 2u);
    EXPECT_TRUE(caps.FloatTargetPairs);
    EXPECT_GE(caps.MaxVolumeExtent, 32u);
}

TEST_F(FloatTargetTest, VolumeBoxesAreBoundedByTheirLevel)
{
    ASSERT_EQ(device_->CreateVolumeTexture(4, 4, 4, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &volume_, nullptr), D3D_OK);
    D3DVOLUME_DESC desc{};
    ASSERT_EQ(volume_->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Depth, 4u);
    // D3DBOX runs Left, Top, Right, Bottom, Front, Back: {1, 2, 2, 3, 3, 4} starts 3 * 16 + 2 * 4
    // + 1 = 57 bytes into the level; a right or back of 5 passes the level, and a left equal to
    // the right encloses nothing.
    const struct {
        D3DBOX box;
        HRESULT result;
        std::ptrdiff_t offset;
    } cases[] = {
        {{0, 0, 4, 4, 0, 4}, D3D_OK, 0},
        {{1, 2, 2, 3, 3, 4}, D3D_OK, 3 * 16 + 2 * 4 + 1},
        {{0, 0, 5, 4, 0, 4}, D3DERR_INVALIDCALL, 0},
        {{0, 0, 4, 4, 0, 5}, D3DERR_INVALIDCALL, 0},
        {{2, 0, 2, 4, 0, 4}, D3DERR_INVALIDCALL, 0},
    };
    // The whole-level lock only gives the base address each box is measured from.
    D3DLOCKED_BOX whole{};
    ASSERT_EQ(volume_->LockBox(0, &whole, nullptr, 0), D3D_OK);
    volume_->UnlockBox(0);
    for (const auto& c : cases) {
        D3DLOCKED_BOX locked{};
        // A refused lock leaves nothing to unlock, so only accepted boxes are unlocked before the
        // next case.
        ASSERT_EQ(volume_->LockBox(0, &locked, &c.box, 0), c.result);
        if (c.result == D3D_OK) {
            EXPECT_EQ(static_cast<std::uint8_t*>(locked.pBits) - static_cast<std::uint8_t*>(whole.pBits), c.offset);
            EXPECT_EQ(volume_->UnlockBox(0), D3D_OK);
        }
    }
    EXPECT_EQ(volume_->UnlockBox(0), D3DERR_INVALIDCALL);
    IDirect3DVolumeTexture9* refused = nullptr;
    EXPECT_EQ(device_->CreateVolumeTexture(4, 4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_L8, D3DPOOL_DEFAULT, &refused,
                                           nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->CreateVolumeTexture(4, 4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &refused, nullptr),
              D3DERR_INVALIDCALL);
}

// Two float targets at once, a vertex stage reading a float map, a pixel stage reading a volume
// slice, and values outside 0..1 kept: what the GPU particles ask of the layer.
TEST_F(FloatTargetTest, PointsWriteTwoFloatTargetsFromVertexAndVolumeReads)
{
    MakeVolume();
    FillMap(0.0f, 0.0f, 7.5f);
    // 2.5 / 4 = 0.625 is the centre of slice 2, so column j reads 20 + j, which is (20 + j) / 255
    // through L8; the map's zero xy keeps points still and its z of 7.5 reaches target 1's green.
    DrawPoints(0.0f, 2.5f / kSide);
    const std::vector<float> first = Read(targets_[0]);
    const std::vector<float> second = Read(targets_[1]);
    for (UINT i = 0; i < kSide; ++i) {
        for (UINT j = 0; j < kSide; ++j) {
            const std::size_t at = (i * kSide + j) * 4;
            SCOPED_TRACE(testing::Message() << "texel " << j << ", " << i);
            EXPECT_FLOAT_EQ(first[at], (0.5f + j) / kSide);
            EXPECT_FLOAT_EQ(first[at + 1], (0.5f + i) / kSide);
            EXPECT_FLOAT_EQ(first[at + 2], -1.5f);
            EXPECT_FLOAT_EQ(first[at + 3], 1000.0f);
            EXPECT_NEAR(second[at], (20.0f + j) / 255.0f, 1e-3f);
            EXPECT_FLOAT_EQ(second[at + 1], 7.5f);
        }
    }
}

TEST_F(FloatTargetTest, TheVertexStageMovesPointsByItsMapAndStretchRectCopiesFloats)
{
    MakeVolume();
    // Every point moves one texel right: only columns 1..3 are written.
    FillMap(1.0f / kSide, 0.0f, 0.0f);
    // 1 × 0.25 shifts each point one texel right; column 3 lands at 1.125, outside the viewport,
    // and column 0 keeps the clear's zero.
    DrawPoints(1.0f, 0.0f);
    IDirect3DSurface9* source = nullptr;
    IDirect3DSurface9* destination = nullptr;
    targets_[0]->GetSurfaceLevel(0, &source);
    targets_[1]->GetSurfaceLevel(0, &destination);
    // Both surfaces are 4 x 4, so each texel copies to the same place and 1000 must arrive
    // unclamped; target 1's own draw output is overwritten.
    ASSERT_EQ(device_->StretchRect(source, nullptr, destination, nullptr, D3DTEXF_LINEAR), D3D_OK);
    source->Release();
    destination->Release();
    const std::vector<float> copied = Read(targets_[1]);
    for (UINT i = 0; i < kSide; ++i) {
        for (UINT j = 0; j < kSide; ++j) {
            const std::size_t at = (i * kSide + j) * 4;
            SCOPED_TRACE(testing::Message() << "texel " << j << ", " << i);
            if (j == 0) {
                EXPECT_EQ(copied[at + 3], 0.0f);
            } else {
                // Column j holds the uv of the point from column j - 1, e.g. 0.125 in column 1.
                EXPECT_FLOAT_EQ(copied[at], (0.5f + static_cast<float>(j - 1)) / kSide);
                EXPECT_FLOAT_EQ(copied[at + 3], 1000.0f);
            }
        }
    }
}

}  // namespace
}  // namespace Host::Testing
