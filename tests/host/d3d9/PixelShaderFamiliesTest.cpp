// Each family of pixel-shader instructions, version by version, drawn on llvmpipe and read back;
// and the sources each version's rules refuse, with the line they name.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DeviceFixture.h"
#include "host/d3d9/D3DXShader.h"

namespace Host::Testing {
namespace {

struct FamilyCase {
    const char* name;
    const char* source;
    std::uint32_t left;   // the colour at (4, 8), 0xFFRRGGBB (only colour is compared)
    std::uint32_t right;  // the colour at (12, 8)
};

// Drawn over a black target as a 16 x 16 quad with texture coordinates (0, 0) to (1, 1), vertex
// colour 0xFF804020 and stage 0 holding a texture of one colour, 0xFF20C0FF.
// Pixel centres sit on whole coordinates: pixel (4, 8) reads coordinates (0.25, 0.5).
const FamilyCase kFamilies[] = {
    {"1.x texcoord loads the clamped coordinates", "ps_1_1\n texcoord t0\n mov r0, t0\n", 0xFF408000u, 0xFFBF8000u},
    {"1.x results stay in [-1, 1]",
     "ps_1_1\n def c0, 1, 1, 1, 1\n def c1, 0.5, 0.5, 0.5, 0\n add r0, c0, c0\n sub r0.rgb, r0, c1\n", 0xFF808080u,
     0xFF808080u},
    {"1.4 phases: texkill of a first-phase result cuts the left half",
     "ps_1_4\n def c0, 0.5, 0, 0, 0\n texcrd r1.rgb, t0\n sub r1.rgb, r1, c0\n phase\n texld r0, t0\n"
     " texkill r1\n",
     0xFF000000u, 0xFF20C0FFu},
    {"1.4 dependent read and signed source", "ps_1_4\n def c0, 0.75, 0.5, 0.25, 1\n texcrd r1.rgb, t0\n"
                                             " mov r1.rgb, c0\n phase\n texld r0, r1\n mul r0.rgb, r0, c0_bx2\n",
     0xFF100000u, 0xFF100000u},
    {"2.0 texkill cuts the left half",
     "ps_2_0\n dcl t0.xy\n dcl_2d s0\n def c0, -0.5, 0, 0, 0\n add r0, t0, c0\n texkill r0\n texld r1, t0, s0\n"
     " mov oC0, r1\n",
     0xFF000000u, 0xFF20C0FFu},
    {"2.0 dp2add", "ps_2_0\n def c0, 0.25, 0.5, 9, 9\n def c1, 1, 1, 9, 9\n def c2, 0.125, 0, 0, 1\n"
                   " dp2add r0, c0, c1, c2.x\n mov oC0, r0\n",
     0xFFDFDFDFu, 0xFFDFDFDFu},
    {"2.0 sincos with its constants", "ps_2_0\n def c0, 0, 0, 0, 1\n def c1, -1.5500992e-006, -2.1701389e-005, "
                                      "0.0026041667, 0.00026041668\n def c2, -0.020833334, -0.125, 1, 0.5\n"
                                      " sincos r0.xy, c0.x, c1, c2\n mov r0.zw, c0\n mov oC0, r0\n",
     0xFFFF0000u, 0xFFFF0000u},
    {"2.0 matrix and cross product", "ps_2_0\n def c0, 1, 0, 0, 1\n def c1, 0, 1, 0, 0\n def c2, 0.5, 0.25, 0, 0\n"
                                     " def c3, 0, 0, 0, 0\n def c4, 0, 0, 1, 0\n m3x3 r0.xyz, c0, c2\n"
                                     " crs r1.xyz, c0, c1\n add r0.xyz, r0, r1\n mov r0.w, c0.w\n mov oC0, r0\n",
     0xFF8000FFu, 0xFF8000FFu},
    {"2_x predication writes where the predicate holds",
     "ps_2_x\n dcl t0.xy\n def c0, 0.5, 0, 0, 0\n def c1, 1, 0, 0, 1\n def c2, 0, 0, 1, 1\n mov r0, c2\n"
     " setp_gt p0.x, t0.x, c0.x\n (p0.x) mov r0, c1\n mov oC0, r0\n",
     0xFF0000FFu, 0xFFFF0000u},
    {"2_x predicate per component", "ps_2_x\n def c0, 1, 0, 1, 0\n def c1, 1, 1, 1, 1\n def c2, 0.5, 0.5, 0.5, 0.5\n"
                                    " def c3, 0, 0.25, 0, 1\n mov r0, c3\n setp_gt p0, c0, c2\n (p0) mov r0, c1\n"
                                    " mov oC0, r0\n",
     0xFFFF40FFu, 0xFFFF40FFu},
    {"2_x rep adds four times", "ps_2_x\n defi i0, 4, 0, 0, 0\n def c0, 0.125, 0.125, 0.125, 0\n def c1, 0, 0, 0, 1\n"
                                " mov r0, c1\n rep i0\n add r0, r0, c0\n endrep\n mov oC0, r0\n",
     0xFF808080u, 0xFF808080u},
    {"2_x breakp leaves the loop", "ps_2_x\n defi i0, 8, 0, 0, 0\n def c0, 0.125, 0.125, 0.125, 0\n"
                                   " def c1, 0, 0, 0, 1\n def c2, 0.5, 0, 0, 0\n mov r0, c1\n rep i0\n add r0, r0, c0\n"
                                   " setp_ge p0.x, r0.x, c2.x\n breakp p0.x\n endrep\n mov oC0, r0\n",
     0xFF808080u, 0xFF808080u},
    {"2_x if_comp and else", "ps_2_x\n dcl t0.xy\n def c0, 0.5, 0, 0, 0\n def c1, 0, 1, 0, 1\n def c2, 1, 0, 0, 1\n"
                             " if_lt t0.x, c0.x\n mov oC0, c1\n else\n mov oC0, c2\n endif\n",
     0xFF00FF00u, 0xFFFF0000u},
    {"2_x callnz on a boolean", "ps_2_x\n defb b0, true\n defb b1, false\n def c0, 1, 1, 0, 1\n def c1, 0, 0, 0, 1\n"
                                " def c2, 0, 0, 1, 1\n mov oC0, c1\n callnz l0, b0\n callnz l1, b1\n ret\n label l0\n"
                                " mov oC0, c0\n ret\n label l1\n mov oC0, c2\n ret\n",
     0xFFFFFF00u, 0xFFFFFF00u},
    {"2_x a register written in both branches of an if",
     "ps_2_x\n dcl t0.xy\n def c0, 0.5, 0, 0, 0\n def c1, 0, 1, 0, 1\n def c2, 1, 0, 0, 1\n if_lt t0.x, c0.x\n"
     " mov r0.xyz, c1\n else\n mov r0.xyz, c2\n endif\n mov r0.w, c1.w\n mov oC0, r0\n",
     0xFF00FF00u, 0xFFFF0000u},
    {"2_x a component written by two predicated writes",
     "ps_2_x\n dcl t0.xy\n def c0, 0.5, 0, 1, 1\n def c1, 1, 1, 0, 0\n setp_gt p0.x, t0.x, c0.x\n"
     " mov r0.xzw, c0.y\n (p0.x) mov r0.y, c1.x\n (!p0.x) mov r0.y, c1.z\n mov r0.z, c0.z\n mov oC0, r0\n",
     0xFF0000FFu, 0xFF00FFFFu},
    {"2_x absolute source", "ps_2_x\n def c0, -0.5, -1, 0.25, 1\n mov oC0, c0_abs\n", 0xFF80FF40u, 0xFF80FF40u},
    {"3.0 constant colour", "ps_3_0\n def c0, 0, 1, 0, 1\n mov oC0, c0\n", 0xFF00FF00u, 0xFF00FF00u},
    {"3.0 loop steps aL through constants",
     "ps_3_0\n defi i0, 3, 0, 1, 0\n def c0, 0, 0, 0, 1\n def c1, 0.5, 0, 0, 0\n def c2, 0, 0.5, 0, 0\n"
     " def c3, 0, 0, 0.5, 0\n mov r0, c0\n loop aL, i0\n add r0, r0, c1[aL]\n endloop\n mov oC0, r0\n",
     0xFF808080u, 0xFF808080u},
    {"3.0 texture coordinates by usage", "ps_3_0\n dcl_texcoord0 v0.xy\n dcl_2d s0\n texld r0, v0, s0\n mov oC0, r0\n",
     0xFF20C0FFu, 0xFF20C0FFu},
    {"3.0 colour by usage", "ps_3_0\n dcl_color0 v3\n mov oC0, v3\n", 0xFF804020u, 0xFF804020u},
    {"3.0 derivatives run right and down",
     "ps_3_0\n dcl_texcoord0 v0.xy\n def c0, 8, 8, 0, 1\n dsx r0, v0\n dsy r1, v0\n mul r0.x, r0.x, c0.x\n"
     " mul r0.y, r1.y, c0.y\n mov r0.zw, c0\n mov oC0, r0\n",
     0xFF808000u, 0xFF808000u},
    {"3.0 vPos is the pixel", "ps_3_0\n dcl vPos.xy\n def c0, 0.0625, 0.0625, 0, 1\n mul r0.xy, vPos, c0\n"
                              " mov r0.zw, c0\n mov oC0, r0\n",
     0xFF408000u, 0xFFC08000u},
    {"3.0 explicit level and projection",
     "ps_3_0\n dcl_texcoord0 v0.xy\n dcl_2d s0\n def c0, 0, 0, 0, 0\n def c1, 2, 2, 2, 2\n mov r1.xy, v0\n"
     " mov r1.zw, c0\n texldl r0, r1, s0\n mul r2, r1, c1.x\n mov r2.w, c1.x\n texldp r2, r2, s0\n"
     " mul oC0, r0, r2\n",
     0xFF0490FFu, 0xFF0490FFu},
    {"3.0 vFace is positive on a clockwise quad", "ps_3_0\n dcl vFace\n def c0, 0, 1, 0, 1\n def c1, 1, 0, 0, 1\n"
                                                  " cmp oC0, vFace, c0, c1\n",
     0xFF00FF00u, 0xFF00FF00u},
    {"3.0 nested call inside a loop with break_comp",
     "ps_3_0\n defi i0, 10, 0, 1, 0\n def c0, 0.25, 0.25, 0.25, 0\n def c1, 0, 0, 0, 1\n def c2, 0.5, 0, 0, 0\n"
     " mov r0, c1\n loop aL, i0\n call l0\n break_ge r0.x, c2.x\n endloop\n mov oC0, r0\n ret\n label l0\n"
     " add r0, r0, c0\n ret\n",
     0xFF808080u, 0xFF808080u},
};

struct Refusal {
    const char* source;
    int line;  // the line the message names
};

const Refusal kRefusals[] = {
    {"ps_1_1\n tex t0\n texbem t0, t0\n mov r0, t0\n", 3},
    {"ps_1_1\n tex t0\n texm3x2pad t1, t0\n mov r0, t0\n", 4},
    {"ps_1_1\n tex t0\n texm3x2tex t1, t0\n mov r0, t0\n", 3},
    {"ps_1_1\n texcrd r0, t0\n", 2},
    {"ps_1_1\n def c0, 1, 1, 1, 1\n mov r0.rg, c0\n", 3},
    {"ps_1_3\n def c0, 1, 1, 1, 1\n mov r0, c0.r\n", 3},
    {"ps_1_1\n mov r0, v0\n def c0, 1, 1, 1, 1\n", 3},
    {"ps_1_4\n texld r0, r1\n", 2},
    {"ps_1_4\n def c0, 1, 1, 1, 1\n mov r0, v0\n phase\n texld r1, t0\n mov r0, c0\n", 3},
    {"ps_1_4\n def c0, 1, 1, 1, 1\n mov r0, c0\n texld r1, t0\n", 4},
    {"ps_1_4\n texld r0, t0\n phase\n bem r1.rg, r0, r0\n", 4},
    {"ps_1_4\n texld r0, t0\n mov r1, t0\n", 3},
    {"ps_2_0\n def c0, 1, 1, 1, 1\n dp2add r0, c0, c0, c0\n mov oC0, r0\n", 3},
    {"ps_2_0\n def c0, 1, 1, 1, 1\n setp_gt p0, c0, c0\n mov oC0, c0\n", 3},
    {"ps_2_0\n def c0, 1, 1, 1, 1\n (p0) mov oC0, c0\n", 3},
    {"ps_2_0\n def c0, 1, 1, 1, 1\n mov oC0, c0_abs\n", 3},
    {"ps_2_x\n def c0, 1, 1, 1, 1\n mov r0, c0_bx2\n mov oC0, r0\n", 3},
    {"ps_2_x\n def c0, 1, 1, 1, 1\n if_gt c0.x, c0.x\n mov oC0, c0\n", 4},
    {"ps_2_x\n def c0, 1, 1, 1, 1\n break\n mov oC0, c0\n", 3},
    {"ps_2_x\n def c0, 1, 1, 1, 1\n if_gt c0, c0\n mov oC0, c0\n endif\n", 3},
    {"ps_2_x\n defi i0, 1, 0, 0, 0\n def c0, 1, 1, 1, 1\n rep i0\n rep i0\n rep i0\n rep i0\n rep i0\n", 8},
    {"ps_2_x\n def c0, 1, 1, 1, 1\n call l1\n mov oC0, c0\n ret\n label l0\n ret\n", 3},
    {"ps_2_x\n def c0, 1, 1, 1, 1\n mov oC0, c0\n call l0\n ret\n label l0\n call l0\n ret\n", 7},
    {"ps_2_x\n def c0, 1, 1, 1, 1\n mov oC0, c0\n label l0\n mov r0, c0\n", 5},
    {"ps_2_x\n defi i0, 1, 0, 0, 0\n def c0, 1, 1, 1, 1\n mov oC0, c0\n loop aL, i0\n endloop\n", 5},
    {"ps_3_0\n mov oC0, t0\n", 2},
    {"ps_3_0\n dcl v0\n mov oC0, v0\n", 2},
    {"ps_3_0\n def c0, 1, 1, 1, 1\n mov oC0, c0[aL]\n", 3},
    {"ps_3_0\n dcl_texcoord0 v0\n dcl_2d s0\n texldl r0, v0, s1\n mov oC0, r0\n", 4},
    {"ps_3_0\n def c0, 1, 1, 1, 1\n ret\n mov oC0, c0\n", 4},
    {"ps_3_0\n def c0, 1, 1, 1, 1\n mov oC0, vPos\n", 3},
    {"ps_3_0\n def c0, 1, 1, 1, 1\n mov oC0, c0\n else\n", 4},
    // A component of an r register read but never written.
    {"ps_2_0\n def c0, 1, 1, 1, 1\n mov r0.x, c0\n mov oC0, r0\n", 4},
    {"ps_2_0\n def c0, 1, 1, 1, 1\n mov r0.xyz, c0\n dp4 r1, r0, c0\n mov oC0, r1\n", 4},
    {"ps_2_0\n def c0, 1, 1, 1, 1\n mov r0.xz, c0\n rcp r1, r0.y\n mov oC0, r1\n", 4},
    {"ps_2_0\n dcl_volume s0\n def c0, 1, 1, 1, 1\n mov r0.xy, c0\n texld r1, r0, s0\n mov oC0, r1\n", 5},
    {"ps_1_4\n def c0, 1, 1, 1, 1\n mov r0.rgb, c0\n mov r1, r0\n mov r0, r1\n", 4},
    {"ps_3_0\n def c0, 1, 1, 1, 1\n mov r0.x, c0\n if_lt r0.y, c0.x\n mov oC0, c0\n endif\n", 4},
    // 1.x sources take a replicate swizzle or the default one only.
    {"ps_1_1\n def c0, 1, 1, 1, 1\n mov r0, c0.bgra\n", 3},
    // The preprocessor's refusals, and the numbers #line gives.
    {"ps_2_0\n#error stop here\n mov oC0, c0\n", 2},
    {"ps_2_0\n#include \"common.inc\"\n", 2},
    {"ps_2_0\n#frob\n", 2},
    {"ps_2_0\n#if 1\n def c0, 1, 1, 1, 1\n mov oC0, c0\n", 2},
    {"ps_2_0\n#endif\n", 2},
    {"ps_2_0\n#if 1\n#else\n#elif 1\n#endif\n", 4},
    {"ps_2_0\n#if 1 / 0\n#endif\n", 2},
    {"ps_2_0\n#if (1\n#endif\n", 2},
    {"ps_2_0\n#define F(a, b) a b\n F(1)\n", 3},
    {"ps_2_0\n#define F(a) a\n mov oC0, F(c0\n", 3},
    {"ps_2_0\n#define P(a) x ## a\n P(+)\n", 3},
    {"ps_2_0\n#line 40\n mov oC0, r9\n", 40},
    {"ps_2_0\n#define AT 7\n#line AT \"x.psh\"\n\n\n mov oC0, r9\n", 9},
    {"ps_2_0\n#if 0\n#error not read\n#else\n mov oC0, r1\n#endif\n", 5},
    {"ps_2_0\n mov oC0, \\\n r3\n", 2},
    {"/* a comment\n over two lines */ ps_2_0\n mov oC0, r2\n", 3},
};

// Draws a 16 x 16 quad through a pixel shader. MakeTexture fills a texture, Shader assembles and
// creates a shader, and Draw clears, draws with it and reads back. Callers own the returned
// texture and shader and Release them.
class PixelShaderFamiliesTest : public DeviceFixture {
protected:
    void TearDown() override
    {
        // Saves the last image when the test failed, ahead of the base class's tear-down.
        SaveLastImageIfFailed();
        DeviceFixture::TearDown();
    }

    // Creates a one-level A8R8G8B8 managed texture and copies texels into it, row-major with width
    // entries per row. texels must hold width * height values.
    IDirect3DTexture9* MakeTexture(UINT width, UINT height, const std::vector<std::uint32_t>& texels)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device_->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked{};
        texture->LockRect(0, &locked, nullptr, 0);
        for (UINT y = 0; y < height; ++y) {
            // Steps to row y by Pitch bytes from the locked base rather than by width * 4, since a
            // locked row may be padded, then views the row as 32-bit texels.
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch);
            for (UINT x = 0; x < width; ++x) {
                row[x] = texels[y * width + x];
            }
        }
        texture->UnlockRect(0);
        return texture;
    }

    // Assembles source; null (with a failure) when it does not assemble or the device refuses it.
    IDirect3DPixelShader9* Shader(const char* source)
    {
        ID3DXBuffer* code = nullptr;
        ID3DXBuffer* errors = nullptr;
        // No defines, include handler or flags are passed, so each source must stand alone. errors
        // receives the assembler's message when there is one.
        const HRESULT assembled =
            D3DXAssembleShader(source, static_cast<UINT>(std::strlen(source)), nullptr, nullptr, 0, &code, &errors);
        // Attaches the assembler's message, when present, to the failure, so a refused family case
        // shows why.
        EXPECT_EQ(assembled, D3D_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        if (errors) {
            errors->Release();
        }
        // On failure code is not used; the errors buffer was already released above.
        if (assembled != D3D_OK) {
            return nullptr;
        }
        IDirect3DPixelShader9* shader = nullptr;
        // The bytecode is only needed for creation, so it is released straight after. A device
        // refusal records a failure and returns whatever the call left in shader.
        EXPECT_EQ(device_->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader), D3D_OK);
        code->Release();
        return shader;
    }

    // Draws the quad through shader and reads the back buffer.
    RgbaImage Draw(IDirect3DPixelShader9* shader, D3DCOLOR diffuse = 0xFF804020u)
    {
        // Clearing to black first makes killed pixels, as in the texkill cases, read back as
        // 0xFF000000.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        device_->SetPixelShader(shader);
        // One quad from (0, 0) to (16, 16) with coordinates 0 to 1, so pixel x maps to u = x / 16:
        // pixel 4 to 0.25, pixel 12 to 0.75.
        DrawTexturedRect(0, 0, 16, 16, 0, 0, 1, 1, diffuse);
        // Unbinds the shader so later draws in the same test, such as the quad that shows a render
        // target, use the fixed-function path.
        device_->SetPixelShader(nullptr);
        return ReadBack();
    }
};

TEST_F(PixelShaderFamiliesTest, EachFamilyDrawsWhatItComputes)
{
    // A 2 x 2 texture of one colour, so any coordinate, filter or level yields 0xFF20C0FF. The
    // sampling cases then test only that a lookup happens.
    IDirect3DTexture9* texture = MakeTexture(2, 2, std::vector<std::uint32_t>(4, 0xFF20C0FFu));
    device_->SetTexture(0, texture);
    for (const FamilyCase& c : kFamilies) {
        // The case name is attached to every failure raised in this iteration.
        SCOPED_TRACE(c.name);
        IDirect3DPixelShader9* shader = Shader(c.source);
        // A case that does not assemble has already recorded its failure; skipping it lets the
        // remaining cases still run.
        if (!shader) {
            continue;
        }
        const RgbaImage image = Draw(shader);
        shader->Release();
        // Alpha is forced to 0xFF on both sides, so only RGB is compared. dp2add gives 0.25 + 0.5
        // + 0.125 = 0.875, 0xDF. rep adds 0.125 four times, giving 0x80. The derivative case
        // scales du/dx = 1/16 by 8 to reach 0.5. texldl times texldp of 0x20C0FF gives 0x20 * 0x20
        // / 255 ≈ 0x04 and 0xC0 * 0xC0 / 255 ≈ 0x90.
        const std::uint32_t left = image.At(4, 8) | 0xFF000000u;
        const std::uint32_t right = image.At(12, 8) | 0xFF000000u;
        // A tolerance of 2 per channel absorbs rounding, such as 0.75 * 255 = 191.25 against an
        // expected 0xBF or 0xC0.
        EXPECT_TRUE(ColorNear(left, c.left, 2)) << std::hex << left << " not " << c.left;
        EXPECT_TRUE(ColorNear(right, c.right, 2)) << std::hex << right << " not " << c.right;
    }
    device_->SetTexture(0, nullptr);
    texture->Release();
}

// texbem and texbeml move stage 1's lookup by stage 0's red and green through stage 1's
// bump-env matrix; texreg2ar looks stage 1 up at stage 0's alpha and red.
TEST_F(PixelShaderFamiliesTest, BumpAndRegisterLookupsUseTheBumpEnvMatrix)
{
    // Stage 0: red 0.5, green 0.25, blue 0.5, alpha 0.75. Stage 1: red on the left, green on the right.
    IDirect3DTexture9* bump = MakeTexture(1, 1, {0xBF804080u});
    // Two texels: u below 0.5 samples red, u from 0.5 samples green, so each case's expectation
    // rests on which half u' lands in.
    IDirect3DTexture9* halves = MakeTexture(2, 1, {0xFFFF0000u, 0xFF00FF00u});
    device_->SetTexture(0, bump);
    device_->SetTexture(1, halves);
    // Stage states take a DWORD, so the float's bits are copied in unchanged rather than
    // converted. The states persist between cases, which is why each case sets all three.
    const auto set = [&](D3DTEXTURESTAGESTATETYPE type, float value) {
        DWORD bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        device_->SetTextureStageState(1, type, bits);
    };
    // m00 and m10 multiply stage 0's red and green into u'. 1.5 * 0.5 = 0.75 and 3 * 0.25 = 0.75
    // both land in the green half. texbeml further scales by blue 0.5 times scale 1, so green 0xFF
    // becomes 0x80. texreg2ar takes u from alpha 0.75. bem adds 1.5 * 0.5 to c0's zero, giving
    // 0.75.
    struct BumpCase {
        const char* name;
        const char* source;
        float m00, m10, luminanceScale;
        std::uint32_t expected;
    };
    // Stage 1's coordinates are (0, 0) (the quad has one set), so u' = m00 * 0.5 + m10 * 0.25.
    const BumpCase cases[] = {
        {"no matrix samples at the coordinates", "ps_1_1\n tex t0\n texbem t1, t0\n mov r0, t1\n", 0, 0, 0, 0xFFFF0000u},
        {"the matrix moves into the right half", "ps_1_1\n tex t0\n texbem t1, t0\n mov r0, t1\n", 1.5f, 0, 0,
         0xFF00FF00u},
        {"the second column reads green", "ps_1_2\n tex t0\n texbem t1, t0\n mov r0, t1\n", 0, 3, 0, 0xFF00FF00u},
        {"luminance scales by blue", "ps_1_3\n tex t0\n texbeml t1, t0\n mov r0, t1\n", 1.5f, 0, 1, 0xFF008000u},
        {"texreg2ar reads alpha then red", "ps_1_1\n tex t0\n texreg2ar t1, t0\n mov r0, t1\n", 0, 0, 0, 0xFF00FF00u},
        {"bem in the first phase of 1.4", "ps_1_4\n def c0, 0, 0, 0, 0\n texld r0, t0\n bem r1.rg, c0, r0\n phase\n"
                                          " texld r1, r1\n mov r0, r1\n", 1.5f, 0, 0, 0xFF00FF00u},
    };
    for (const BumpCase& c : cases) {
        SCOPED_TRACE(c.name);
        set(D3DTSS_BUMPENVMAT00, c.m00);
        set(D3DTSS_BUMPENVMAT10, c.m10);
        set(D3DTSS_BUMPENVLSCALE, c.luminanceScale);
        IDirect3DPixelShader9* shader = Shader(c.source);
        if (!shader) {
            continue;
        }
        // Pixel (8, 8) is the quad's centre; with stage 1's base coordinates at (0, 0), only the
        // perturbed u' decides the colour.
        const std::uint32_t drawn = Draw(shader).At(8, 8) | 0xFF000000u;
        shader->Release();
        EXPECT_TRUE(ColorNear(drawn, c.expected, 2)) << std::hex << drawn << " not " << c.expected;
    }
    device_->SetTexture(0, nullptr);
    device_->SetTexture(1, nullptr);
    bump->Release();
    halves->Release();
}

// vPos and dsy count rows downwards whether the shader draws into the window or into a render
// target (whose GL rows run the other way); the target is shown through a plain textured quad.
TEST_F(PixelShaderFamiliesTest, PositionAndRowDerivativesRunDownInTheWindowAndInATarget)
{
    // vPos / 16 fills red and green, and dsy of v times 8 fills blue. At (4, 4) that is 0.25,
    // 0.25, 0.5, giving 0xFF404080. At (12, 12) it is 0.75, 0.75, 0.5, about 0xFFC0C080. Rows
    // counted upward would swap the two greens, and a negative dsy would clamp blue to 0.
    IDirect3DPixelShader9* shader =
        Shader("ps_3_0\n dcl vPos.xy\n dcl_texcoord0 v0.xy\n def c0, 0.0625, 0.0625, 8, 1\n mul r0.xy, vPos, c0\n"
               " dsy r1, v0\n mul r0.z, r1.y, c0.z\n mov r0.w, c0.w\n mov oC0, r0\n");
    ASSERT_NE(shader, nullptr);
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device_->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                     &target, nullptr),
              D3D_OK);
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* surface = nullptr;
    // Both Get calls add a reference, released at the end. back is kept to restore the window as
    // the render target after drawing into the texture.
    device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    target->GetSurfaceLevel(0, &surface);
    for (const bool intoTarget : {false, true}) {
        SCOPED_TRACE(intoTarget ? "render target" : "window");
        if (intoTarget) {
            device_->SetRenderTarget(0, surface);
            Draw(shader);
            // Restores the back buffer, then clears it and shows the target through fixed-function
            // texturing. ReadBack then sees the target's rows as sampled, not as stored.
            device_->SetRenderTarget(0, back);
            device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
            device_->SetTexture(0, target);
            DrawTexturedRect(0, 0, 16, 16, 0, 0, 1, 1);
            device_->SetTexture(0, nullptr);
        } else {
            Draw(shader);
        }
        const RgbaImage image = ReadBack();
        const std::uint32_t expected[2] = {0xFF404080u, 0xFFC0C080u};
        const int at[2] = {4, 12};
        for (int i = 0; i < 2; ++i) {
            // Samples on the diagonal, so each point checks x through red and y through green.
            const std::uint32_t drawn = image.At(at[i], at[i]) | 0xFF000000u;
            EXPECT_TRUE(ColorNear(drawn, expected[i], 2)) << std::hex << drawn << " not " << expected[i];
        }
    }
    surface->Release();
    back->Release();
    target->Release();
    shader->Release();
}

TEST_F(PixelShaderFamiliesTest, EachVersionsRulesRefuseWithTheLineNamed)
{
    for (const Refusal& refusal : kRefusals) {
        SCOPED_TRACE(refusal.source);
        ID3DXBuffer* code = nullptr;
        ID3DXBuffer* errors = nullptr;
        // Every refusal must return D3DXERR_INVALIDDATA, produce no code and still give an error
        // buffer.
        EXPECT_EQ(D3DXAssembleShader(refusal.source, static_cast<UINT>(std::strlen(refusal.source)), nullptr, nullptr,
                                     0, &code, &errors),
                  D3DXERR_INVALIDDATA);
        EXPECT_EQ(code, nullptr);
        // Stops the test here, since the message is read from errors below.
        ASSERT_NE(errors, nullptr);
        const std::string message = static_cast<const char*>(errors->GetBufferPointer());
        // rfind from position 0 can only match at the start, so the message must begin with "line
        // N:" rather than merely contain it.
        EXPECT_EQ(message.rfind("line " + std::to_string(refusal.line) + ":", 0), 0u) << message;
        errors->Release();
    }
}

}  // namespace
}  // namespace Host::Testing
