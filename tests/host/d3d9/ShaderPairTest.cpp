/*
 * Tests vertex and pixel shaders made by MakeShaderCode from GLSL text, whose //@const lines give
 * a name, a register set, a first register and a count. SetUp creates one vertex and pixel pair
 * with a declaration of position, texture coordinate and binormal, binds all three and clears to
 * black; TearDown unbinds them and releases them. Tests set registers with SetVertex and SetPixel,
 * draw a quad over the left half of clip space and read pixels back. The tests cover the D3DX
 * constant table built from those lines, register limits, when changed constants reach a pair,
 * empty texture slots, binormals, wireframe and point sprites.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DeviceFixture.h"
#include "host/d3d9/D3DXShader.h"
#include "host/d3d9/ShaderCode.h"

namespace Host::Testing {
namespace {

// Clip-space positions moved by vertex register c2; the colour is c0 x pixel register c1, times
// the texture of stage 1 when c3.x is 1. Binormals feed the colour when c3.y is 1.
constexpr const char* kVertex = R"(//@const Offset c 2 1
//@const Scale c 0 1
//@const Mode c 3 1
uniform vec4 vsC[256];
in vec3 inPosition;
in vec2 inTexCoord0;
in vec3 inBinormal;
out vec2 texCoord;
out vec4 binormal;
void main()
{
    gl_Position = vec4(inPosition.xy + vsC[2].xy, 0.5, 1.0);
    texCoord = inTexCoord0;
    binormal = vec4(inBinormal, 1.0) * vsC[3].y;
    D3D_POINT_SIZE(vsC[3].z);
}
)";
// The texture is sampled only when psC[3].x is above 0.5; otherwise the colour is c1 plus the
// binormal passed on by the vertex shader.
constexpr const char* kPixel = R"(//@const Tint c 1 1
//@const Image s 1 1
uniform vec4 psC[224];
uniform sampler2D Image;
in vec2 texCoord;
in vec4 binormal;
out vec4 outColor;
void main()
{
    vec4 c = psC[1];
    if (psC[3].x > 0.5) c *= texture(Image, D3DPointCoord(texCoord));
    outColor = c + binormal;
}
)";

// Position at byte 0, texture coordinate at 12, binormal at 20, 32 bytes per vertex, matching the
// declaration made in SetUp.
struct Vertex {
    float x, y, z;
    float u, v;
    float bx, by, bz;
};

class ShaderPairTest : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // Stops here if the base fixture failed fatally, so nothing below uses a device that is
        // missing.
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(device_->CreateVertexShader(Code(kVertexShaderVersion3, kVertex).data(), &vertexShader_), D3D_OK);
        ASSERT_EQ(device_->CreatePixelShader(Code(kPixelShaderVersion3, kPixel).data(), &pixelShader_), D3D_OK);
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            {0, 20, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BINORMAL, 0},
            D3DDECL_END(),
        };
        ASSERT_EQ(device_->CreateVertexDeclaration(elements, &declaration_), D3D_OK);
        device_->SetVertexDeclaration(declaration_);
        device_->SetVertexShader(vertexShader_);
        device_->SetPixelShader(pixelShader_);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    }

    void TearDown() override
    {
        // device_ may be null when the base SetUp failed, and members left null by a failed ASSERT
        // in SetUp are skipped below.
        if (device_) {
            device_->SetVertexShader(nullptr);
            device_->SetPixelShader(nullptr);
            device_->SetVertexDeclaration(nullptr);
        }
        for (ID3D9Unknown* object : std::initializer_list<ID3D9Unknown*>{vertexShader_, pixelShader_, declaration_}) {
            if (object) {
                object->Release();
            }
        }
        DeviceFixture::TearDown();
    }

    static std::vector<DWORD> Code(DWORD version, const char* text) { return MakeShaderCode(version, text); }

    void SetVertex(UINT reg, float x, float y, float z, float w)
    {
        const float v[4] = {x, y, z, w};
        device_->SetVertexShaderConstantF(reg, v, 1);
    }
    void SetPixel(UINT reg, float x, float y, float z, float w)
    {
        const float v[4] = {x, y, z, w};
        device_->SetPixelShaderConstantF(reg, v, 1);
    }

    // A quad over the left half of clip space, with the binormal given.
    void DrawQuad(float bx = 0, float by = 0, float bz = 0)
    {
        // x runs from -1 to 0 before the c2 offset is added, so an offset of 1 moves the quad to
        // the right half.
        const Vertex vertices[4] = {{-1, 1, 0, 0, 0, bx, by, bz},
                                    {0, 1, 0, 1, 0, bx, by, bz},
                                    {-1, -1, 0, 0, 1, bx, by, bz},
                                    {0, -1, 0, 1, 1, bx, by, bz}};
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(Vertex)), D3D_OK);
    }

    IDirect3DVertexShader9* vertexShader_ = nullptr;
    IDirect3DPixelShader9* pixelShader_ = nullptr;
    IDirect3DVertexDeclaration9* declaration_ = nullptr;
};

TEST_F(ShaderPairTest, ConstantTableNamesSetFirstRegisterAndCount)
{
    ID3DXConstantTable* table = nullptr;
    // The table comes only from the //@const lines of the pixel text.
    ASSERT_EQ(D3DXGetShaderConstantTable(Code(kPixelShaderVersion3, kPixel).data(), &table), D3D_OK);
    D3DXHANDLE tint = table->GetConstantByName(nullptr, "Tint");
    ASSERT_NE(tint, nullptr);
    D3DXCONSTANT_DESC desc{};
    UINT count = 0;
    ASSERT_EQ(table->GetConstantDesc(tint, &desc, &count), D3D_OK);
    EXPECT_EQ(desc.RegisterSet, D3DXRS_FLOAT4);
    EXPECT_EQ(desc.RegisterIndex, 1u);
    EXPECT_EQ(desc.RegisterCount, 1u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(table->GetSamplerIndex(table->GetConstantByName(nullptr, "Image")), 1u);
    // Tint is not a sampler, so its sampler index is the largest UINT.
    EXPECT_EQ(table->GetSamplerIndex(tint), static_cast<UINT>(-1));
    // Offset is declared only in the vertex text.
    EXPECT_EQ(table->GetConstantByName(nullptr, "Offset"), nullptr);
    // Tint has no members, so a name looked up under it finds nothing.
    EXPECT_EQ(table->GetConstantByName(tint, "Tint"), nullptr);
    // A name string is not a handle from GetConstantByName, so the call is refused.
    EXPECT_EQ(table->GetConstantDesc("Tint", &desc, nullptr), D3DERR_INVALIDCALL);
    table->Release();

    // Lines that do not parse or lie past the register file are left out.
    const char* bad = "//@const A c 250 10\n//@const B q 0 1\n//@const C c -1 1\n//@const D c 255 1\n";
    ASSERT_EQ(D3DXGetShaderConstantTable(Code(kVertexShaderVersion3, bad).data(), &table), D3D_OK);
    // A starts at 250 with 10 registers and would end at 260, past the 256 vertex registers; B
    // names no known set; C starts below zero; D fills only register 255, the last one, so it
    // stays.
    EXPECT_EQ(table->GetConstantByName(nullptr, "A"), nullptr);
    EXPECT_EQ(table->GetConstantByName(nullptr, "B"), nullptr);
    EXPECT_EQ(table->GetConstantByName(nullptr, "C"), nullptr);
    EXPECT_NE(table->GetConstantByName(nullptr, "D"), nullptr);
    table->Release();
    const DWORD notCode[4] = {0xFFFE0300u, 0, 0, 0};
    // Four words that do not form shader code give D3DXERR_INVALIDDATA and leave table null.
    EXPECT_EQ(D3DXGetShaderConstantTable(notCode, &table), D3DXERR_INVALIDDATA);
    EXPECT_EQ(table, nullptr);
    // A pixel version is no vertex shader and the reverse.
    IDirect3DVertexShader9* wrong = nullptr;
    EXPECT_EQ(device_->CreateVertexShader(Code(kPixelShaderVersion3, kPixel).data(), &wrong), D3DERR_INVALIDCALL);
}

TEST_F(ShaderPairTest, DrawsWithTheRegistersChangedSinceThePairLastDrew)
{
    // An offset of 0 keeps the quad on the left, and a c3.y of 0 zeroes the binormal; psC[3] is
    // not set here, so no texture is sampled.
    SetVertex(2, 0, 0, 0, 0);
    SetVertex(3, 0, 0, 1, 0);
    SetPixel(1, 1.0f, 0.5f, 0.25f, 1.0f);
    DrawQuad();
    RgbaImage image = ReadBack();
    // c1 (1, 0.5, 0.25, 1) gives red 0xFF, green 127.5 rounded to 0x80 and blue 63.75 rounded to
    // 0x40, within one step.
    EXPECT_TRUE(ColorNear(image.At(4, 8), 0xFFFF8040u, 1)) << std::hex << image.At(4, 8);
    EXPECT_EQ(image.At(12, 8), 0xFF000000u);

    // Only the offset changes: the colour stays, the quad moves to the right half.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    SetVertex(2, 1, 0, 0, 0);
    DrawQuad();
    image = ReadBack();
    EXPECT_EQ(image.At(4, 8), 0xFF000000u);
    EXPECT_TRUE(ColorNear(image.At(12, 8), 0xFFFF8040u, 1)) << std::hex << image.At(12, 8);

    // Registers set while another pair drew reach this pair at its next draw.
    IDirect3DPixelShader9* other = nullptr;
    ASSERT_EQ(device_->CreatePixelShader(Code(kPixelShaderVersion3, kPixel).data(), &other), D3D_OK);
    device_->SetPixelShader(other);
    // The other pair draws first and is the last to draw, so the green set next is a change made
    // after pixelShader_ last drew.
    DrawQuad();
    SetPixel(1, 0.0f, 1.0f, 0.0f, 1.0f);
    DrawQuad();
    device_->SetPixelShader(pixelShader_);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    DrawQuad();
    image = ReadBack();
    // pixelShader_ gets the green that was set while the other pair was bound.
    EXPECT_EQ(image.At(12, 8), 0xFF00FF00u) << std::hex << image.At(12, 8);
    other->Release();

    float back[4] = {};
    ASSERT_EQ(device_->GetPixelShaderConstantF(1, back, 1), D3D_OK);
    EXPECT_EQ(back[1], 1.0f);
    const float four[16] = {};
    // 253 + 4 goes past the 256 vertex registers, so the call is refused; pixel registers end at
    // 224, so 220 + 4 fits and 221 + 4 does not.
    EXPECT_EQ(device_->SetVertexShaderConstantF(253, four, 4), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetPixelShaderConstantF(220, four, 4), D3D_OK);
    EXPECT_EQ(device_->SetPixelShaderConstantF(221, four, 4), D3DERR_INVALIDCALL);
}

TEST_F(ShaderPairTest, AnEmptyTextureSlotSamplesOpaqueBlack)
{
    SetVertex(3, 0, 0, 1, 0);
    SetPixel(1, 1, 1, 1, 1);
    // A psC[3].x of 1 turns on sampling, and stage 1 holds no texture.
    SetPixel(3, 1, 0, 0, 0);
    DrawQuad();
    const RgbaImage image = ReadBack();
    // A white tint times the sample from the empty slot gives opaque black.
    EXPECT_EQ(image.At(4, 8), 0xFF000000u) << std::hex << image.At(4, 8);
}

TEST_F(ShaderPairTest, BinormalsReachTheVertexShader)
{
    // A c3.y of 1 passes the binormal (0, 1, 0) with w 1 to the pixel shader, and the zero tint
    // leaves only that: opaque green.
    SetVertex(3, 0, 1, 1, 0);
    SetPixel(1, 0, 0, 0, 0);
    DrawQuad(0.0f, 1.0f, 0.0f);
    const RgbaImage image = ReadBack();
    EXPECT_EQ(image.At(4, 8), 0xFF00FF00u) << std::hex << image.At(4, 8);
}

TEST_F(ShaderPairTest, WireframeDrawsOnlyTheEdges)
{
    SetVertex(3, 0, 0, 1, 0);
    SetPixel(1, 1, 1, 1, 1);
    device_->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    DrawQuad();
    device_->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    const RgbaImage image = ReadBack();
    // (2, 6) lies inside the quad, away from its edges, so only the outline was drawn in white.
    EXPECT_EQ(image.At(2, 6), 0xFF000000u);
    EXPECT_GT(CountPixels(image, 0xFFFFFFFFu), 8);
}

// Point sprites: the shader's size clamped to POINTSIZE_MAX, texture coordinates from the
// point (a texture black on its left column, white on its right).
TEST_F(ShaderPairTest, PointSpritesTakeTheShaderSizeClampedAndPointCoordinates)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    auto* pixels = static_cast<std::uint32_t*>(locked.pBits);
    pixels[0] = 0xFF000000u;
    pixels[1] = 0xFFFFFFFFu;
    texture->UnlockRect(0);
    device_->SetTexture(1, texture);
    device_->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device_->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    SetVertex(3, 0, 0, 100, 0);  // wants 100 pixels
    SetPixel(1, 1, 1, 1, 1);
    SetPixel(3, 1, 0, 0, 0);
    float maxSize = 8.0f;
    DWORD bits = 0;
    // The render state holds the float's bits in a DWORD, so 8.0f is copied in bit for bit.
    std::memcpy(&bits, &maxSize, 4);
    device_->SetRenderState(D3DRS_POINTSIZE_MAX, bits);
    device_->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
    // One point at the clip origin; its size comes from vsC[3].z and is clamped to 8.
    const Vertex point = {0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof(Vertex)), D3D_OK);
    device_->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
    device_->SetTexture(1, nullptr);
    texture->Release();
    const RgbaImage image = ReadBack();
    // 8 x 8 pixels centred on (8, 8): half black, half white.
    EXPECT_EQ(CountPixels(image, 0xFFFFFFFFu), 32);
    // Point coordinates run left to right across the sprite, so column 10, right of the centre,
    // samples the white texel and column 5 samples the black one.
    EXPECT_EQ(image.At(10, 8), 0xFFFFFFFFu);
    EXPECT_EQ(image.At(5, 8), 0xFF000000u);
}

}  // namespace
}  // namespace Host::Testing
