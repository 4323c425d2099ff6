/*
 * Checks the device's draw batching by running the same steps twice, once with batching off and
 * once with it on, and comparing the two images byte for byte. A test hook switches batching and
 * counts GL draw calls. SetUp makes the shared textures, buffers, render target, program and
 * declaration. StartStates puts every state and all resource contents back before each run, so
 * both runs of a case start alike. Run and ExpectSamePixels drive the two runs. The cases that
 * must join also check that the batched run issued a single GL draw.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "DeviceFixture.h"
#include "host/d3d9/D3D9TestHooks.h"

namespace Host::Testing {
namespace {

// Consecutive draws in one state reach GL as one call; any change between them, and anything that
// reads or shows what they drew, issues the held draws first. Each case draws A, changes one
// thing, draws B and reads the result: the pixels must equal those of drawing one call at a time.
class DrawBatchTest : public DeviceFixture {
protected:
    // Any failed ASSERT here returns early, leaving later pointers null; TearDown releases only
    // those that are set.
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // Both textures are filled again in StartStates, since some cases overwrite their
        // contents.
        first_ = MakeTexture();
        second_ = MakeTexture();
        // Room for kBufferQuads quads of four vertices: 16 x 4 x 20 = 1280 bytes.
        ASSERT_EQ(device_->CreateVertexBuffer(kBufferQuads * 4 * sizeof(ColorVertex), D3DUSAGE_DYNAMIC, kColorFvf,
                                              D3DPOOL_DEFAULT, &buffer_, nullptr),
                  D3D_OK);
        ASSERT_EQ(device_->CreateVertexBuffer(kBufferQuads * 4 * sizeof(ColorVertex), D3DUSAGE_DYNAMIC, kColorFvf,
                                              D3DPOOL_DEFAULT, &otherBuffer_, nullptr),
                  D3D_OK);
        // A render target of the back buffer's size, used by the render-target case both as a
        // target and then as a texture.
        ASSERT_EQ(device_->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                         &target_, nullptr),
                  D3D_OK);
        // A system-memory texture that GetRenderTargetData copies the back buffer into for the
        // read-back case.
        ASSERT_EQ(device_->CreateTexture(kWidth, kHeight, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy_, nullptr),
                  D3D_OK);
        // The program is compiled from the GLSL below; its uniforms are reached through handles
        // looked up by name.
        ASSERT_EQ(device_->CreateProgram(kVertex, kFragment, &program_), D3D_OK);
        offset_ = program_->GetUniformHandle("offset");
        tint_ = program_->GetUniformHandle("tint");
        // A single float4 position, which is all the program's vertex shader reads.
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            D3DDECL_END(),
        };
        ASSERT_EQ(device_->CreateVertexDeclaration(elements, &declaration_), D3D_OK);
        // backBuffer_ and targetLevel_ keep references so StartStates and the cases can switch
        // render targets; TearDown gives them back.
        ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer_), D3D_OK);
        ASSERT_EQ(target_->GetSurfaceLevel(0, &targetLevel_), D3D_OK);
    }

    // Unbinds everything and restores the back buffer as target before releasing, so nothing freed
    // below is still bound.
    void TearDown() override
    {
        device_->SetTexture(0, nullptr);
        device_->SetStreamSource(0, nullptr, 0, 0);
        device_->SetProgram(nullptr);
        device_->SetVertexDeclaration(nullptr);
        device_->SetRenderTarget(0, backBuffer_);
        // Takes the pointer by reference so that it can be nulled after release; works for any of
        // the interface types.
        const auto release = [](auto*& object) {
            if (object) {
                object->Release();
                object = nullptr;
            }
        };
        release(first_);
        release(second_);
        release(buffer_);
        release(otherBuffer_);
        release(target_);
        release(copy_);
        release(program_);
        release(declaration_);
        release(backBuffer_);
        release(targetLevel_);
        // Runs last, so DeviceFixture::TearDown finds every object this fixture made already
        // released when it checks the device's reference count.
        DeviceFixture::TearDown();
    }

    // A 2 x 2 texture of four colours, so that filtering and addressing show.
    IDirect3DTexture9* MakeTexture()
    {
        // Managed pool, so it survives a Reset and can be locked directly.
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        Fill(texture, 0xFFFF0000u);
        return texture;
    }

    // Texels, row by row: base, base ^ 0x00FFFF00, base ^ 0x0000FFFF, and a half-transparent
    // white. For base 0xFFFF0000 that is red, green, white and 0x80FFFFFF.
    static void Fill(IDirect3DTexture9* texture, std::uint32_t base)
    {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        auto* row = static_cast<std::uint8_t*>(locked.pBits);
        // The fourth texel ignores base, so every texture has one texel with alpha 0x80 for
        // blending to show.
        const std::uint32_t texels[4] = {base, base ^ 0x00FFFF00u, base ^ 0x0000FFFFu, 0x80FFFFFFu};
        for (int y = 0; y < 2; ++y) {
            // Each row starts at Pitch bytes after the last, which can be more than the 8 bytes
            // two texels take.
            std::copy_n(texels + y * 2, 2, reinterpret_cast<std::uint32_t*>(row + y * locked.Pitch));
        }
        texture->UnlockRect(0);
    }

    // Quad number index of a vertex buffer: a triangle strip over the rectangle.
    static void WriteQuad(IDirect3DVertexBuffer9* buffer, UINT index, float left, float top, float right, float bottom,
                          D3DCOLOR color)
    {
        void* data = nullptr;
        // Locks only this quad's 80 bytes, without DISCARD, so the other quads keep their
        // contents. For example, index 5 locks bytes 400 to 479.
        ASSERT_EQ(buffer->Lock(index * 4 * sizeof(ColorVertex), 4 * sizeof(ColorVertex), &data, 0), D3D_OK);
        const ColorVertex vertices[4] = {
            {left, top, 0, 1, color}, {right, top, 0, 1, color}, {left, bottom, 0, 1, color}, {right, bottom, 0, 1, color}};
        std::copy_n(vertices, 4, static_cast<ColorVertex*>(data));
        buffer->Unlock();
    }

    // Sets the FVF and stream each time because a case may have changed either between draws.
    void DrawFromBuffer(IDirect3DVertexBuffer9* buffer, UINT quad)
    {
        device_->SetFVF(kColorFvf);
        device_->SetStreamSource(0, buffer, 0, sizeof(ColorVertex));
        // The start vertex is quad * 4, so quad 5 draws vertices 20 to 23.
        ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, quad * 4, 2), D3D_OK);
    }

    // A rectangle in clip space through the program, coloured by its tint.
    void DrawWithProgram(float left, float top, float right, float bottom)
    {
        // Positions are clip space (-1 to 1), not pixels; the vertex shader adds offset and fixes
        // z at 0.5.
        const float vertices[4][4] = {{left, top, 0, 1}, {right, top, 0, 1}, {left, bottom, 0, 1}, {right, bottom, 0, 1}};
        device_->SetProgram(program_);
        device_->SetVertexDeclaration(declaration_);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(vertices[0])), D3D_OK);
    }

    void SetTint(std::uint32_t argb)
    {
        // From 0xAARRGGBB to red, green, blue, alpha in 0 to 1. For example 0x80FF0000 gives (1,
        // 0, 0, 128/255, about 0.502).
        const float tint[4] = {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                               (argb >> 24) / 255.0f};
        program_->SetFloats(tint_, tint, 4);
    }

    // The states every case starts from: blending on, so that the order of the draws shows.
    void StartStates()
    {
        // Every state any case changes is set back here, so the second run of a case starts
        // exactly like the first.
        device_->SetProgram(nullptr);
        device_->SetVertexDeclaration(nullptr);
        device_->SetFVF(kColorFvf);
        device_->SetTexture(0, nullptr);
        // The render target texture is cleared to opaque black, then the back buffer is bound
        // again for the draws.
        device_->SetRenderTarget(0, targetLevel_);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        device_->SetRenderTarget(0, backBuffer_);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
        device_->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
        device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        const D3DVIEWPORT9 whole{0, 0, kWidth, kHeight, 0.0f, 1.0f};
        device_->SetViewport(&whole);
        // Refilled because the texture-contents case overwrites first_ with a blue base.
        Fill(first_, 0xFFFF0000u);
        Fill(second_, 0xFF00FF00u);
        // Rewritten because the buffer cases overwrite quads 5 and 9.
        for (UINT quad = 0; quad < kBufferQuads; ++quad) {
            const float left = static_cast<float>(quad % 4) * 4.0f;
            const float top = static_cast<float>(quad / 4) * 4.0f;
            // Quads sit on a 4-pixel grid and are 6 pixels wide, so neighbours overlap. For quad
            // 3, left 12, top 0, right 18, colour 0x80FF8000 + 0x3060 = 0x80FFB060.
            WriteQuad(buffer_, quad, left, top, left + 6.0f, top + 6.0f, 0x80FF8000u + quad * 0x1020u);
            // otherBuffer_ holds narrower, taller quads shifted one pixel right, all 0xC00080FF,
            // so draws from it differ visibly from buffer_'s.
            WriteQuad(otherBuffer_, quad, left + 1, top, left + 5.0f, top + 9.0f, 0xC00080FFu);
        }
        const float noOffset[4] = {};
        program_->SetFloats(offset_, noOffset, 4);
        SetTint(0x80FF0000u);
        // Cleared last, after the render-target clear switched targets back.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
    }

    // A system-memory texture's level 0 (B, G, R, A bytes) as an image.
    static RgbaImage ImageOf(IDirect3DTexture9* texture)
    {
        // Width and height stay 0 if the lock fails, so the image returned is empty.
        RgbaImage image;
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        D3DLOCKED_RECT locked{};
        // Read-only lock of the system-memory copy that GetRenderTargetData filled.
        if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) {
            return image;
        }
        image.width = desc.Width;
        image.height = desc.Height;
        for (UINT y = 0; y < desc.Height; ++y) {
            const auto* row = static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch;
            for (UINT x = 0; x < desc.Width; ++x) {
                const std::uint8_t* texel = row + x * 4;
                // A8R8G8B8 lies in memory as B, G, R, A, so the bytes are swapped into R, G, B, A
                // order.
                image.pixels.insert(image.pixels.end(), {texel[2], texel[1], texel[0], texel[3]});
            }
        }
        texture->UnlockRect(0);
        return image;
    }

    struct Result {
        RgbaImage image;
        std::uint64_t glDraws = 0;
    };

    // Runs steps from the starting states and reads what read gives (the back buffer by default).
    Result Run(bool batching, const std::function<void()>& steps, const std::function<RgbaImage()>& read = {})
    {
        // The hook switches batching only for this run; it is switched back on before returning.
        D3D9TestHooks::SetDrawBatching(device_, batching);
        StartStates();
        // Counted after StartStates, so its clears and refills are not in the count.
        const std::uint64_t before = D3D9TestHooks::GlDrawCallCount(device_);
        steps();
        Result result;
        // The read happens before the count is taken, so draws issued by reading are included.
        result.image = read ? read() : ReadBack();
        result.glDraws = D3D9TestHooks::GlDrawCallCount(device_) - before;
        // Leaves batching on for whatever follows in the test.
        D3D9TestHooks::SetDrawBatching(device_, true);
        return result;
    }

    // The batched and the one-at-a-time runs agree byte for byte; the batched run's GL draws.
    std::uint64_t ExpectSamePixels(const std::string& name, const std::function<void()>& steps,
                                   const std::function<RgbaImage()>& read = {})
    {
        // The one-at-a-time run goes first and is the reference.
        const Result alone = Run(false, steps, read);
        const Result batched = Run(true, steps, read);
        EXPECT_EQ(batched.image.width, alone.image.width) << name;
        // Compares every byte, so any channel off by one fails.
        EXPECT_TRUE(batched.image.pixels == alone.image.pixels) << name;
        // On a mismatch the batched image replaces lastImage_, so the PNG saved by TearDown shows
        // the batched result, not whatever was read last.
        if (batched.image.pixels != alone.image.pixels) {
            lastImage_ = batched.image;
        }
        return batched.glDraws;
    }

    // 16 quads: a 4 x 4 grid on the 16 x 16 target.
    static constexpr UINT kBufferQuads = 16;
    // The vertex shader uses only x and y of position and offset, and places every vertex at depth
    // 0.5.
    static constexpr const char* kVertex = R"(
in vec4 inPosition;
uniform vec4 offset;
void main()
{
    gl_Position = vec4(inPosition.xy + offset.xy, 0.5, 1.0);
}
)";
    // The fragment shader gives every pixel the tint uniform, so changing tint changes the whole
    // draw's colour.
    static constexpr const char* kFragment = R"(
uniform vec4 tint;
out vec4 outColor;
void main()
{
    outColor = tint;
}
)";

    IDirect3DTexture9* first_ = nullptr;
    IDirect3DTexture9* second_ = nullptr;
    IDirect3DVertexBuffer9* buffer_ = nullptr;
    IDirect3DVertexBuffer9* otherBuffer_ = nullptr;
    IDirect3DTexture9* target_ = nullptr;
    IDirect3DTexture9* copy_ = nullptr;
    IDirect3DProgram9* program_ = nullptr;
    IDirect3DVertexDeclaration9* declaration_ = nullptr;
    IDirect3DSurface9* backBuffer_ = nullptr;
    IDirect3DSurface9* targetLevel_ = nullptr;
    // Uniform handles from GetUniformHandle, used with SetFloats.
    UINT offset_ = 0;
    UINT tint_ = 0;
};

TEST_F(DrawBatchTest, AChangeBetweenTwoDrawsLeavesThePixelsOfDrawingOneAtATime)
{
    // copyLevel is the surface that the read-back case copies the back buffer into; it is released
    // at the end of the test.
    IDirect3DSurface9* copyLevel = nullptr;
    ASSERT_EQ(copy_->GetSurfaceLevel(0, &copyLevel), D3D_OK);

    // A and B untextured, coloured or textured; between them the change.
    const auto drawA = [&] { DrawRect(1, 1, 10, 10, 0x80FF0000u); };
    const auto drawB = [&] { DrawRect(6, 4, 15, 14, 0x800000FFu); };
    // texturedA binds first_ itself; UVs from -0.5 to 1.5 cover the 2 x 2 texture twice, so wrap
    // addressing and filtering show.
    const auto texturedA = [&] {
        device_->SetTexture(0, first_);
        DrawTexturedRect(1, 1, 10, 10, -0.5f, -0.5f, 1.5f, 1.5f, 0xC0FFFFFFu);
    };
    // texturedB binds nothing, so it draws with whatever A or the change left bound.
    const auto texturedB = [&] { DrawTexturedRect(6, 4, 15, 14, 0, 0, 1, 1, 0xC0FFFFFFu); };
    struct Case {
        const char* name;
        std::function<void()> a;
        std::function<void()> change;
        std::function<void()> b;
        std::function<RgbaImage()> read;
        // Only cases marked here also check for one GL draw; the rest check pixels only.
        bool joins = false;  // A and B may reach GL as one call
    };
    // Rectangles A (1,1 to 10,10) and B (6,4 to 15,14) overlap, and blending is on, so issuing
    // them in the wrong order changes the overlap.
    const Case cases[] = {
        {"nothing", drawA, [] {}, drawB, {}, true},
        {"the same states set again", drawA,
         [&] {
             device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
             device_->SetTexture(0, nullptr);
             device_->SetFVF(kColorFvf);
         },
         drawB, {}, true},
        {"a render state", drawA, [&] { device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE); }, drawB, {}},
        {"the colour write mask", drawA, [&] { device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0x3); }, drawB, {}},
        {"the alpha reference", drawA,
         [&] {
             device_->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
             device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
             device_->SetRenderState(D3DRS_ALPHAREF, 0x90);
         },
         drawB, {}},
        {"the texture", texturedA, [&] { device_->SetTexture(0, second_); }, texturedB, {}},
        {"the texture's contents", texturedA, [&] { Fill(first_, 0xFF0000FFu); }, texturedB, {}},
        {"a sampler state", texturedA,
         [&] {
             device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
             device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
         },
         texturedB, {}},
        {"a texture stage state", texturedA,
         [&] { device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2); }, texturedB, {}},
        {"the texture factor",
         [&] {
             device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
             texturedA();
         },
         [&] { device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00FFFFu); }, texturedB, {}},
        {"the vertex format", drawA, [&] { device_->SetTexture(0, first_); }, texturedB, {}},
        {"the viewport", drawA,
         [&] {
             const D3DVIEWPORT9 corner{4, 4, 8, 8, 0.0f, 1.0f};
             device_->SetViewport(&corner);
         },
         drawB, {}},
        {"the stream source", [&] { DrawFromBuffer(buffer_, 0); }, [] {}, [&] { DrawFromBuffer(otherBuffer_, 1); }, {}},
        {"the bytes of the buffer drawn", [&] { DrawFromBuffer(buffer_, 5); },
         [&] { WriteQuad(buffer_, 5, 3, 8, 12, 15, 0xFF00FF00u); }, [&] { DrawFromBuffer(buffer_, 5); }, {}},
        {"bytes of the buffer past those drawn", [&] { DrawFromBuffer(buffer_, 2); },
         [&] { WriteQuad(buffer_, 9, 3, 8, 12, 15, 0xFF00FF00u); }, [&] { DrawFromBuffer(buffer_, 9); }, {}, true},
        {"a program uniform", [&] { DrawWithProgram(-0.8f, -0.8f, 0.2f, 0.2f); }, [&] { SetTint(0x8000FF00u); },
         [&] { DrawWithProgram(-0.2f, -0.2f, 0.9f, 0.6f); }, {}},
        {"the program", [&] { DrawWithProgram(-0.8f, -0.8f, 0.2f, 0.2f); }, [&] { device_->SetProgram(nullptr); },
         [&] {
             device_->SetVertexDeclaration(nullptr);
             drawB();
         },
         {}},
        {"the render target", drawA,
         [&] {
             device_->SetRenderTarget(0, targetLevel_);
             drawB();
             device_->SetRenderTarget(0, backBuffer_);
             device_->SetTexture(0, target_);
         },
         texturedB, {}},
        {"a clear", drawA,
         [&] {
             // The band covers rows 4 to 6, so it lands on A and must come after it and before B.
             const D3DRECT band{0, 4, 16, 7};
             device_->Clear(1, &band, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
         },
         drawB, {}},
        {"a read-back", drawA, [&] { device_->GetRenderTargetData(backBuffer_, copyLevel); }, drawB,
         [&] { return ImageOf(copy_); }},
    };
    // Each case runs twice through ExpectSamePixels: unbatched, then batched.
    for (const Case& c : cases) {
        const std::uint64_t glDraws = ExpectSamePixels(c.name, [&] {
            c.a();
            c.change();
            c.b();
        }, c.read);
        // Only joining cases need exactly one GL draw; the others merely have to match.
        if (c.joins) {
            EXPECT_EQ(glDraws, 1u) << c.name;
        }
    }
    copyLevel->Release();
}

TEST_F(DrawBatchTest, PresentIssuesTheHeldDraws)
{
    // This test goes through no Run, so batching is as the device starts, which must be on for the
    // count to stay unchanged below.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    const std::uint64_t before = D3D9TestHooks::GlDrawCallCount(device_);
    DrawRect(1, 1, 10, 10, 0xFFFF0000u);
    DrawRect(4, 4, 12, 12, 0xFF00FF00u);
    // Two draws in the same state are held, and no GL draw has been issued yet.
    EXPECT_EQ(D3D9TestHooks::GlDrawCallCount(device_), before);
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Present issues the two held draws together as one GL draw.
    EXPECT_EQ(D3D9TestHooks::GlDrawCallCount(device_), before + 1);
}

TEST_F(DrawBatchTest, SpritesInOneStateAreOneGlDraw)
{
    // 64 sprites on an 8 x 8 grid, 2 pixels apart and 3 wide, so each overlaps its neighbours.
    constexpr int kSprites = 64;
    struct Case {
        const char* name;
        std::function<void(int)> draw;
    };
    // The same texture and states for every sprite; the vertices from the caller's memory (strips
    // and lists), from one buffer, and through indices.
    const Case cases[] = {
        {"strips from memory",
         [&](int i) {
             device_->SetTexture(0, first_);
             const float x = static_cast<float>(i % 8) * 2.0f;
             const float y = static_cast<float>(i / 8) * 2.0f;
             // Each sprite's colour differs by one, so a joined draw has to keep every sprite's
             // own vertex colours.
             DrawTexturedRect(x, y, x + 3, y + 3, 0, 0, 1, 1, 0x80FFFFFFu - static_cast<D3DCOLOR>(i));
         }},
        {"lists from memory",
         [&](int i) {
             const float x = static_cast<float>(i % 8) * 2.0f;
             const float y = static_cast<float>(i / 8) * 2.0f;
             const D3DCOLOR color = 0x8000FF00u + static_cast<D3DCOLOR>(i * 3);
             const ColorVertex vertices[6] = {{x, y, 0, 1, color},         {x + 3, y, 0, 1, color},
                                              {x, y + 3, 0, 1, color},     {x, y + 3, 0, 1, color},
                                              {x + 3, y, 0, 1, color},     {x + 3, y + 3, 0, 1, color}};
             device_->SetFVF(kColorFvf);
             ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, vertices, sizeof(ColorVertex)), D3D_OK);
         }},
        {"strips from one buffer", [&](int i) { DrawFromBuffer(buffer_, static_cast<UINT>(i) % kBufferQuads); }},
        {"indexed lists from memory",
         [&](int i) {
             const float x = static_cast<float>(i % 8) * 2.0f;
             const float y = static_cast<float>(i / 8) * 2.0f;
             const ColorVertex vertices[4] = {{x, y, 0, 1, 0x80FF00FFu},
                                              {x + 3, y, 0, 1, 0x80FF00FFu},
                                              {x, y + 3, 0, 1, 0x8000FFFFu},
                                              {x + 3, y + 3, 0, 1, 0x8000FFFFu}};
             // Two triangles, 0-1-2 and 2-1-3, over the four vertices.
             const WORD indices[6] = {0, 1, 2, 2, 1, 3};
             device_->SetFVF(kColorFvf);
             ASSERT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, vertices,
                                                       sizeof(ColorVertex)),
                       D3D_OK);
         }},
    };
    for (const Case& c : cases) {
        const std::function<void()> steps = [&] {
            for (int i = 0; i < kSprites; ++i) {
                c.draw(i);
            }
        };
        // Unbatched, every sprite is its own GL draw: 64.
        EXPECT_EQ(Run(false, steps).glDraws, static_cast<std::uint64_t>(kSprites)) << c.name;
        // Batched, all 64 sprites become one GL draw, and the pixels still match.
        EXPECT_EQ(ExpectSamePixels(c.name, steps), 1u) << c.name;
    }
}

// An effect's way: its dynamic buffer locked whole and filled, then drawn a part at a time; each
// draw sends only the part it reads, which leaves the draws before it held.
TEST_F(DrawBatchTest, DrawsOfABufferFilledWholeJoinAsTheyReadOnward)
{
    const std::function<void()> steps = [&] {
        void* data = nullptr;
        // Size 0 locks the whole buffer; DISCARD gives fresh contents for all 16 quads at once.
        ASSERT_EQ(buffer_->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
        auto* vertices = static_cast<ColorVertex*>(data);
        for (UINT quad = 0; quad < kBufferQuads; ++quad) {
            const float x = static_cast<float>(quad % 4) * 4.0f;
            const float y = static_cast<float>(quad / 4) * 4.0f;
            // For example, quad 2 gives 0x901E1E1E and quad 15 gives 0x90E1E1E1.
            const D3DCOLOR color = 0x90000000u | (quad * 0x0F0F0Fu);
            const ColorVertex quadVertices[4] = {
                {x, y, 0, 1, color}, {x + 5, y, 0, 1, color}, {x, y + 5, 0, 1, color}, {x + 5, y + 5, 0, 1, color}};
            std::copy_n(quadVertices, 4, vertices + quad * 4);
        }
        buffer_->Unlock();
        // Each draw reads only its own quad, further on in the buffer than the last, and all 16
        // must still end up as one GL draw.
        for (UINT quad = 0; quad < kBufferQuads; ++quad) {
            DrawFromBuffer(buffer_, quad);
        }
    };
    EXPECT_EQ(ExpectSamePixels("a buffer filled whole", steps), 1u);
}

}  // namespace
}  // namespace Host::Testing
