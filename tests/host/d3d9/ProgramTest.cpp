/*
 * Exercises IDirect3DProgram9, a GLSL vertex and fragment pair built by the device, from creation
 * to drawing. Each test creates a program, looks up uniform handles by name and sets them, binds
 * the program with SetProgram, draws a quad over all of clip space with DrawClipQuad and checks
 * the back buffer through the fixture. Each test unbinds the program and its texture before
 * releasing them. The tests cover uniforms and sampler stages, matrix layout, alpha testing, how
 * setting a shader unbinds a program, and when a source that does not build is refused, depending
 * on the thread that creates the program.
 */
#include <gtest/gtest.h>

#include <thread>

#include "DeviceFixture.h"

namespace Host::Testing {
namespace {

class ProgramTest : public DeviceFixture {
protected:
    // Positions in clip space (x, y), a colour from a uniform, the texture of a chosen sampler.
    static constexpr const char* kVertex = R"(
in vec4 inPosition;
in vec2 inTexCoord0;
uniform mat4 transform;
out vec2 texCoord;
void main()
{
    gl_Position = transform * vec4(inPosition.xy, 0.5, 1.0);
    texCoord = inTexCoord0;
}
)";
    static constexpr const char* kFragment = R"(
uniform vec4 tint;
uniform sampler2D image;
in vec2 texCoord;
out vec4 outColor;
void main()
{
    outColor = tint * texture(image, texCoord);
}
)";

    // Matches the declaration in DrawClipQuad: three position floats at byte 0, then two texture
    // coordinates at byte 12, with a 20-byte stride.
    struct Vertex {
        float x, y, z;
        float u, v;
    };

    void DrawClipQuad()
    {
        // A triangle strip over all of clip space, x and y from -1 to 1, with texture coordinate
        // (0, 0) at the top left; z does not matter because the vertex shader writes 0.5.
        const Vertex vertices[4] = {
            {-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}};
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            D3DDECL_END(),
        };
        IDirect3DVertexDeclaration9* declaration = nullptr;
        ASSERT_EQ(device_->CreateVertexDeclaration(elements, &declaration), D3D_OK);
        device_->SetVertexDeclaration(declaration);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(Vertex)), D3D_OK);
        // The declaration is unbound before its Release, so later draws in the test do not use it.
        device_->SetVertexDeclaration(nullptr);
        declaration->Release();
    }

    // Creates a 2 x 2 A8R8G8B8 texture in the managed pool with one level, and writes argb into
    // each of its four texels.
    IDirect3DTexture9* SolidTexture(std::uint32_t argb)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        texture->LockRect(0, &locked, nullptr, 0);
        auto* pixels = static_cast<std::uint32_t*>(locked.pBits);
        std::fill(pixels, pixels + 4, argb);
        texture->UnlockRect(0);
        return texture;
    }
};

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST_F(ProgramTest, DrawsWithItsUniformsAndSamplerStage)
{
    IDirect3DProgram9* program = nullptr;
    ASSERT_EQ(device_->CreateProgram(kVertex, kFragment, &program), D3D_OK);
    // Handles come from uniform names, and asking again for the same name gives the same handle.
    const UINT transform = program->GetUniformHandle("transform");
    const UINT tint = program->GetUniformHandle("tint");
    const UINT image = program->GetUniformHandle("image");
    EXPECT_EQ(program->GetUniformHandle("tint"), tint);
    program->SetFloats(transform, kIdentity, 16);
    const float half[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    program->SetFloats(tint, half, 4);
    const INT stage = 1;
    // The sampler uniform takes a stage number, so image reads the texture that is bound to stage
    // 1 below, not to stage 0.
    program->SetInts(image, &stage, 1);
    IDirect3DTexture9* texture = SolidTexture(0xFF40FF80u);
    device_->SetTexture(1, texture);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    device_->SetProgram(program);
    DrawClipQuad();
    device_->SetProgram(nullptr);
    device_->SetTexture(1, nullptr);
    const RgbaImage result = ReadBack();
    // Tint (1, 0.5, 1, 1) times texel 0xFF40FF80 gives red 0x40, green 0xFF x 0.5 rounded to 0x80,
    // blue 0x80 and alpha 0xFF, so 0xFF408080 within one step.
    EXPECT_TRUE(ColorNear(result.At(8, 8), 0xFF408080u, 1)) << std::hex << result.At(8, 8);
    // Every pixel equals the centre pixel, so the quad covered the whole target.
    EXPECT_EQ(CountPixels(result, result.At(8, 8)), static_cast<int>(kWidth * kHeight));
    float readBack[4] = {};
    // GetFloats returns the tint through the same handle, exactly as it was set.
    EXPECT_TRUE(program->GetFloats(tint, readBack, 4));
    EXPECT_EQ(readBack[1], 0.5f);
    texture->Release();
    program->Release();
}

// An effect pass sets a program; code that then sets its own shaders (a layout's pixel shader,
// or none for pre-transformed sprites) must draw with them, not with the pass's program.
TEST_F(ProgramTest, SettingAShaderDropsTheProgram)
{
    IDirect3DProgram9* program = nullptr;
    ASSERT_EQ(device_->CreateProgram(kVertex, kFragment, &program), D3D_OK);
    using Setter = void (*)(IDirect3DDevice9*);
    const Setter setters[] = {
        [](IDirect3DDevice9* device) { device->SetPixelShader(nullptr); },
        [](IDirect3DDevice9* device) { device->SetVertexShader(nullptr); },
    };
    // The program is bound again before each setter, so a null pixel shader and a null vertex
    // shader must each unbind it.
    for (Setter set : setters) {
        device_->SetProgram(program);
        set(device_);
        // Seeded with program, so a GetProgram that left the pointer unchanged fails the null
        // check.
        IDirect3DProgram9* current = program;
        ASSERT_EQ(device_->GetProgram(&current), D3D_OK);
        EXPECT_EQ(current, nullptr);
        // GetProgram adds a reference, and it is released only when a program came back.
        if (current)
            current->Release();
    }
    device_->SetProgram(program);
    IDirect3DProgram9* current = nullptr;
    ASSERT_EQ(device_->GetProgram(&current), D3D_OK);
    // With no shader set afterwards the program stays bound, so the null seen above came from the
    // setter.
    EXPECT_EQ(current, program);
    current->Release();
    device_->SetProgram(nullptr);
    program->Release();
}

// A matrix is given as Direct3D stores it: a translation in the last row moves the quad.
TEST_F(ProgramTest, MatricesAreTakenAsDirect3DStoresThem)
{
    IDirect3DProgram9* program = nullptr;
    ASSERT_EQ(device_->CreateProgram(kVertex, kFragment, &program), D3D_OK);
    // Scale by a half and move right by a half (clip units): the quad covers x 0 .. 1.
    const float moved[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    program->SetFloats(program->GetUniformHandle("transform"), moved, 16);
    const float white[4] = {1, 1, 1, 1};
    program->SetFloats(program->GetUniformHandle("tint"), white, 4);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    IDirect3DTexture9* texture = SolidTexture(0xFFFFFFFFu);
    device_->SetTexture(0, texture);
    device_->SetProgram(program);
    DrawClipQuad();
    device_->SetProgram(nullptr);
    device_->SetTexture(0, nullptr);
    const RgbaImage result = ReadBack();
    // Column 3 lies in the left half and keeps the black clear colour, column 12 is covered, and
    // exactly half of the pixels are white.
    EXPECT_EQ(result.At(3, 8), 0xFF000000u);
    EXPECT_EQ(result.At(12, 8), 0xFFFFFFFFu);
    EXPECT_EQ(CountPixels(result, 0xFFFFFFFFu), static_cast<int>(kWidth * kHeight / 2));
    texture->Release();
    program->Release();
}

TEST_F(ProgramTest, AlphaTestAppliesToProgramOutput)
{
    IDirect3DProgram9* program = nullptr;
    ASSERT_EQ(device_->CreateProgram(kVertex, kFragment, &program), D3D_OK);
    program->SetFloats(program->GetUniformHandle("transform"), kIdentity, 16);
    // A tint alpha of 0 makes every output alpha 0, even though the texture is opaque.
    const float clear[4] = {1, 1, 1, 0};
    program->SetFloats(program->GetUniformHandle("tint"), clear, 4);
    IDirect3DTexture9* texture = SolidTexture(0xFFFFFFFFu);
    device_->SetTexture(0, texture);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    // GREATER compares alpha 0 with the alpha reference, which this test does not set; the centre
    // must keep the black clear colour.
    device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device_->SetProgram(program);
    DrawClipQuad();
    device_->SetProgram(nullptr);
    device_->SetTexture(0, nullptr);
    EXPECT_EQ(ReadBack().At(8, 8), 0xFF000000u);
    texture->Release();
    program->Release();
}

TEST_F(ProgramTest, SourcesThatDoNotBuildAreRefusedOnTheRenderingThread)
{
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);  // this thread renders
    IDirect3DProgram9* program = nullptr;
    // On the rendering thread the sources are built at once, so a vertex source that calls an
    // undefined function fails with D3DERR_INVALIDCALL and program stays null.
    EXPECT_EQ(device_->CreateProgram("void main() { undefined(); }", kFragment, &program), D3DERR_INVALIDCALL);
    EXPECT_EQ(program, nullptr);
}

// Created elsewhere, a program that does not build draws nothing and breaks nothing.
TEST_F(ProgramTest, ProgramFromAnotherThreadBuildsAtFirstDraw)
{
    IDirect3DProgram9* good = nullptr;
    IDirect3DProgram9* bad = nullptr;
    // Created on a thread that never rendered, neither program is built yet, so even the broken
    // one returns D3D_OK; the uniforms set here must survive until the first draw builds good.
    std::thread loader([&] {
        EXPECT_EQ(device_->CreateProgram(kVertex, kFragment, &good), D3D_OK);
        EXPECT_EQ(device_->CreateProgram("broken", kFragment, &bad), D3D_OK);
        const float white[4] = {1, 1, 1, 1};
        good->SetFloats(good->GetUniformHandle("transform"), kIdentity, 16);
        good->SetFloats(good->GetUniformHandle("tint"), white, 4);
    });
    loader.join();
    IDirect3DTexture9* texture = SolidTexture(0xFF00FF00u);
    device_->SetTexture(0, texture);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    device_->SetProgram(bad);
    DrawClipQuad();
    // Drawing with bad draws nothing and leaves the black clear colour at the centre.
    EXPECT_EQ(ReadBack().At(8, 8), 0xFF000000u);
    device_->SetProgram(good);
    DrawClipQuad();
    device_->SetProgram(nullptr);
    device_->SetTexture(0, nullptr);
    // A white tint times the green texture; the failed build of bad did not stop good from
    // building and drawing.
    EXPECT_EQ(ReadBack().At(8, 8), 0xFF00FF00u);
    texture->Release();
    good->Release();
    bad->Release();
}

}  // namespace
}  // namespace Host::Testing
