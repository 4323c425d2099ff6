/*
 * Checks the shader assembler against the device. Each source in kDrawn is assembled, made into a
 * pixel shader and drawn over a solid texture, and the centre pixel's colour must come close to
 * the expected one. Each source in kRefused must fail with INVALIDDATA, no code and a non-empty
 * error text. Further tests check that the device refuses token streams the assembler did not
 * produce, and that a set shader survives a state block round trip.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DeviceFixture.h"
#include "host/d3d9/D3DXShader.h"

namespace Host::Testing {
namespace {

struct ShaderCase {
    const char* name;
    const char* source;
    std::uint32_t expected;  // the colour drawn, 0xFFRRGGBB (only colour is compared)
};

// Drawn with vertex colour v0 = 0xFF804020 and a texture of one colour, 0xFF20C0FF.
const ShaderCase kDrawn[] = {
    {"texture", "ps_1_1\n tex t0\n mov r0, t0\n", 0xFF20C0FFu},
    {"diffuse", "ps_1_1\n mov r0, v0\n", 0xFF804020u},
    {"dotted version, product", "ps.1.1\n tex t0\n mul r0, t0, v0\n", 0xFF103020u},
    {"defined constant", "ps_1_2\n def c0, 1, 0, 0, 1\n mov r0, c0\n", 0xFFFF0000u},
    {"result scale saturates at output", "ps_1_1\n def c0, 0.5, 0.25, 0.125, 1\n add_x2 r0, c0, c0\n", 0xFFFFFF80u},
    {"signed scale source", "ps_1_1\n def c0, 0.75, 0.5, 0.25, 1\n mov r0, c0_bx2\n", 0xFF800000u},
    {"complement source", "ps_1_3\n def c0, 0.75, 0.5, 0.25, 1\n mov r0, 1-c0\n", 0xFF4080BFu},
    {"co-issue reads before it writes",
     "ps_1_1\n def c0, 0.25, 0.25, 0.25, 0.5\n mov r0, c0\n add r0.rgb, r0, r0\n +mov r0.a, r0.b\n"
     " mul r0.rgb, r0, r0.a\n",
     0xFF202020u},
    {"condition on r0.a before 1.4",
     "ps_1_1\n def c0, 1, 0, 0, 0.75\n def c1, 0, 1, 0, 1\n def c2, 0, 0, 1, 1\n mov r0, c0\n"
     " cnd r0, r0.a, c1, c2\n",
     0xFF00FF00u},
    {"condition per component in 1.4",
     "ps_1_4\n def c0, 0.6, 0.4, 0.6, 1\n def c1, 1, 1, 1, 1\n def c2, 0, 0, 0, 1\n cnd r0, c0, c1, c2\n",
     0xFFFF00FFu},
    {"1.4 texld samples the register's own stage", "ps_1_4\n texld r0, t0\n", 0xFF20C0FFu},
    {"2.0 texture", "ps_2_0\n dcl t0.xy\n dcl_2d s0\n texld r0, t0, s0\n mov oC0, r0\n", 0xFF20C0FFu},
    {"2.0 colour input", "ps_2_0\n dcl v0\n mov oC0, v0\n", 0xFF804020u},
    {"reciprocal and root", "ps_2_0\n def c0, 4, 0.25, 0, 1\n rcp r0.x, c0.x\n rsq r0.y, c0.x\n mov r0.zw, c0\n"
                            " mov oC0, r0\n",
     0xFF408000u},
    {"compare", "ps_2_0\n def c0, -1, 1, 0.5, 1\n def c1, 1, 1, 1, 1\n def c2, 0, 0, 0, 1\n cmp r0, c0, c1, c2\n"
                " mov oC0, r0\n",
     0xFF00FFFFu},
    {"three-component dot", "ps_2_0\n def c0, 0.5, 0.25, 1, 1\n def c1, 0.2, 0.4, 0.6, 1\n dp3 r0, c0, c1\n"
                            " mov oC0, r0\n",
     0xFFCCCCCCu},
    {"interpolation", "ps_2_0\n def c0, 0.25, 0.25, 0.25, 1\n def c1, 1, 1, 1, 1\n def c2, 0, 0, 0, 1\n"
                      " lrp r0, c0, c1, c2\n mov oC0, r0\n",
     0xFF404040u},
    {"power, fraction, absolute", "ps_2_0\n def c0, 2, 0.5, -0.75, 1.25\n pow r0.x, c0.y, c0.x\n frc r0.y, c0.w\n"
                                  " abs r0.z, c0.z\n mov r0.w, c0.w\n mov oC0, r0\n",
     0xFF4040BFu},
    {"exponent and logarithm", "ps_2_0\n def c0, -1, 2, 0, 1\n exp r0.x, c0.x\n log r0.y, c0.y\n mov r0.zw, c0\n"
                               " mov oC0, r0\n",
     0xFF80FF00u},
    {"normalise", "ps_2_0\n def c0, 3, 0, 4, 1\n nrm r0, c0\n mov oC0, r0\n", 0xFF9900CCu},
    {"minimum and maximum", "ps_2_0\n def c0, 0.2, 0.9, 0.5, 1\n def c1, 0.6, 0.3, 0.5, 1\n min r0, c0, c1\n"
                            " max r1, c0, c1\n mov r0.z, r1.y\n mov oC0, r0\n",
     0xFF334CE6u},
    {"saturate before the next instruction", "ps_2_0\n def c0, 2, -1, 0.5, 1\n mov_sat r0, c0\n mul oC0, r0, c0\n",
     0xFFFF0040u},
    {"comments and blank lines", "// a comment first\nps_2_0 ; version\n/* a block\n comment */\n\n"
                                 " def c0, 1, 0, 0, 1 // red\n mov oC0, c0\n nop\n",
     0xFFFF0000u},
    {"swizzle and mask", "ps_2_0\n def c0, 0.25, 0.5, 1, 1\n mov r0, c0.zyxw\n mov oC0.xyz, r0\n", 0xFFFF8040u},
    {"default swizzle written out in 1.1", "ps_1_1\n def c0, 1, 0.5, 0.25, 1\n mov r0, c0.rgba\n", 0xFFFF8040u},
    {"default swizzle written out in 1.3 texture product", "ps_1_3\n tex t0\n mul r0, t0.rgba, v0.xyzw\n",
     0xFF103020u},
    {"default swizzle written out in 1.4", "ps_1_4\n def c0, 0.25, 0.5, 1, 1\n mov r0, c0.xyzw\n", 0xFF4080FFu},
    {"components written by separate instructions", "ps_2_0\n def c0, 1, 0.5, 0.25, 1\n mov r0.x, c0\n"
                                                    " mov r0.yz, c0\n mov r0.w, c0\n mov oC0, r0\n",
     0xFFFF8040u},
    {"only the components a mask asks for are read", "ps_2_0\n def c0, 0.25, 0.5, 1, 1\n mov r0.xyz, c0\n"
                                                     " mov oC0.xyz, r0\n mov oC0.w, c0\n",
     0xFF4080FFu},
};

const char* const kRefused[] = {
    "vs_1_1\n mov oPos, v0\n",
    "",
    "// only a comment\n",
    "mov r0, v0\n",
    "ps_1_1\n frob r0, v0\n",
    "ps_1_1\n min r0, v0, v1\n",
    "ps_1_1\n mov r0, v0\n tex t0\n",
    "ps_1_1\n mov r2, v0\n mov r0, r2\n",
    "ps_1_1\n mov r0, c8\n",
    "ps_1_1\n mov r1, v0\n",
    "ps_1_1\n +mov r0, v0\n",
    "ps_1_1\n mov r0, v0\n mov r0, v0\n mov r0, v0\n mov r0, v0\n mov r0, v0\n mov r0, v0\n mov r0, v0\n"
    " mov r0, v0\n mov r0, v0\n",
    "ps_1_1\n mov r0, t0\n",
    "ps_2_0\n mov oC0, r0\n",
    "ps_2_0\n mov r0, t0\n mov oC0, r0\n",
    "ps_2_0\n def c0, 1, 1, 1, 1\n mov r0, c0\n",
    "ps_2_0\n dcl t0\n texld r0, t0, s0\n mov oC0, r0\n",
    "ps_2_0\n def c0, 1, 1, 1\n mov oC0, c0\n",
    "ps_2_0\n def c0, 1, 1, 1, x\n mov oC0, c0\n",
    "ps_2_0\n def c0, 1, 1, 1, 1e99\n mov oC0, c0\n",
    "ps_2_0\n def c0, 1, 1, 1, 1\n rcp r0, c0\n mov oC0, r0\n",
    "ps_2_0\n def c0, 1, 1, 1, 1\n mov_x2 oC0, c0\n",
    "ps_2_0\n def c0, 1, 1, 1, 1\n mov oC0, c0_bx2\n",
    "ps_2_0\n mov oC0.xyy, c0\n",
    "ps_2_0\n mov oC0, oC0\n",
    "ps_2_0\n mov v0, c0\n mov oC0, c0\n",
    "ps_2_0\n dcl_2d s0\n mov r0, s0\n mov oC0, r0\n",
    "ps_2_0\n mov oC0, c0.q\n",
    "ps_2_0\n mov oC0, c32\n",
    "ps_1_1\n texld r0, t0\n",
    "ps_1_4\n tex t0\n mov r0, t0\n",
};

class PixelShaderAssemblerTest : public DeviceFixture {
protected:
    // A 2 x 2 managed texture filled with one colour, rows stepped by the locked pitch, so any
    // texture coordinate samples color; the caller releases it.
    IDirect3DTexture9* MakeSolidTexture(D3DCOLOR color)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        texture->LockRect(0, &locked, nullptr, 0);
        for (int y = 0; y < 2; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch);
            row[0] = row[1] = color;
        }
        texture->UnlockRect(0);
        return texture;
    }
};

// Expected colours are worked from the sources: add_x2 of (0.5, 0.25, 0.125) gives (2, 1, 0.5),
// saturated to FF, FF, 80; cnd in 1.4 picks per component, so 0.6 > 0.5 chooses c1 and 0.4 chooses
// c2, giving magenta.
TEST_F(PixelShaderAssemblerTest, CoveredSourcesDrawTheirColour)
{
    IDirect3DTexture9* texture = MakeSolidTexture(0xFF20C0FFu);
    for (const ShaderCase& c : kDrawn) {
        SCOPED_TRACE(c.name);
        ID3DXBuffer* code = nullptr;
        ID3DXBuffer* errors = nullptr;
        const HRESULT assembled =
            D3DXAssembleShader(c.source, static_cast<UINT>(std::strlen(c.source)), nullptr, nullptr, 0, &code, &errors);
        // On failure the assembler's error text is printed, if it returned any.
        ASSERT_EQ(assembled, D3D_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        IDirect3DPixelShader9* shader = nullptr;
        // The token buffer is released right after creation; the draw below then checks that the
        // shader works without it.
        ASSERT_EQ(device_->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader), D3D_OK);
        code->Release();
        // Black is cleared first, so a shader that draws nothing shows up as a mismatch.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        device_->SetTexture(0, texture);
        device_->SetPixelShader(shader);
        DrawTexturedRect(0, 0, 16, 16, 0, 0, 1, 1, 0xFF804020u);
        // Shader and texture are unbound before release, so the next case starts with no pixel
        // shader set.
        device_->SetPixelShader(nullptr);
        device_->SetTexture(0, nullptr);
        shader->Release();
        const RgbaImage image = ReadBack();
        // The product case gives 0x20 * 0x80 / 255 ≈ 0x10 red; in the co-issue case the mov reads
        // r0.b as 0.25 before the add doubles it, so the final mul gives 0.5 * 0.25 = 0.125, which
        // is 0x20.
        const std::uint32_t drawn = image.At(8, 8) | 0xFF000000u;
        EXPECT_TRUE(ColorNear(drawn, c.expected, 2)) << std::hex << drawn << " not " << c.expected;
    }
    texture->Release();
}

TEST_F(PixelShaderAssemblerTest, SourcesOutsideTheCoveredSubsetFailWithAReason)
{
    for (const char* source : kRefused) {
        SCOPED_TRACE(source);
        ID3DXBuffer* code = nullptr;
        ID3DXBuffer* errors = nullptr;
        // code must stay null on refusal; errors is non-null each time and is released after its
        // text is checked.
        EXPECT_EQ(D3DXAssembleShader(source, static_cast<UINT>(std::strlen(source)), nullptr, nullptr, 0, &code,
                                     &errors),
                  D3DXERR_INVALIDDATA);
        EXPECT_EQ(code, nullptr);
        ASSERT_NE(errors, nullptr);
        EXPECT_GT(std::strlen(static_cast<const char*>(errors->GetBufferPointer())), 0u);
        errors->Release();
    }
}

TEST_F(PixelShaderAssemblerTest, TheDeviceTakesOnlyAssembledCode)
{
    // A hand-built token stream, not produced by the assembler, is refused and leaves shader null;
    // a null pointer is refused too.
    const DWORD foreign[] = {0xFFFF0200u, 0x00000001u, 0x0000FFFFu};
    IDirect3DPixelShader9* shader = nullptr;
    EXPECT_EQ(device_->CreatePixelShader(foreign, &shader), D3DERR_INVALIDCALL);
    EXPECT_EQ(shader, nullptr);
    EXPECT_EQ(device_->CreatePixelShader(nullptr, &shader), D3DERR_INVALIDCALL);
}

TEST_F(PixelShaderAssemblerTest, AShaderStaysSetUntilUnsetAndStateBlocksKeepIt)
{
    const char source[] = "ps_2_0\n def c0, 0, 0, 1, 1\n mov oC0, c0\n";
    ID3DXBuffer* code = nullptr;
    // sizeof source - 1 drops the terminating null from the length.
    ASSERT_EQ(D3DXAssembleShader(source, sizeof source - 1, nullptr, nullptr, 0, &code, nullptr), D3D_OK);
    IDirect3DPixelShader9* shader = nullptr;
    ASSERT_EQ(device_->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader), D3D_OK);
    code->Release();
    device_->SetPixelShader(shader);
    IDirect3DStateBlock9* block = nullptr;
    // D3DSBT_ALL records the shader set now; unsetting it and applying the block must bring the
    // same pointer back.
    ASSERT_EQ(device_->CreateStateBlock(D3DSBT_ALL, &block), D3D_OK);
    device_->SetPixelShader(nullptr);
    IDirect3DPixelShader9* current = nullptr;
    // GetPixelShader adds a reference when it returns a shader, which is released below.
    device_->GetPixelShader(&current);
    EXPECT_EQ(current, nullptr);
    block->Apply();
    device_->GetPixelShader(&current);
    EXPECT_EQ(current, shader);
    if (current) {
        current->Release();
    }
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // The rectangle's own colour is red, but the restored shader writes c0 = (0, 0, 1, 1), so blue
    // 0xFF0000FF must show.
    DrawRect(0, 0, 16, 16, 0xFFFF0000u);
    EXPECT_EQ(ReadBack().At(4, 4), 0xFF0000FFu);
    device_->SetPixelShader(nullptr);
    block->Release();
    shader->Release();
}

}  // namespace
}  // namespace Host::Testing
