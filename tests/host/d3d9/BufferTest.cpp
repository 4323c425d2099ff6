/*
 * Checks the host's Direct3D 9 device by drawing on the DeviceFixture target and reading the
 * pixels back: vertex streams, dynamic buffers locked whole and drawn in parts, 16- and 32-bit
 * index buffers, drawing from caller memory, declarations over two streams, resources filled on
 * other threads, and how texture formats sample. Most tests clear the target, bind their buffers,
 * draw, then compare ReadBack pixels by count or at chosen points. They unbind streams, indices,
 * textures and declarations before releasing the objects. The parameterised suites derive from
 * BufferTest to reuse QuadBuffer and the fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "DeviceFixture.h"
#include "tests/support/CaseName.h"

namespace Host::Testing {
namespace {

// Adds only QuadBuffer to the fixture; IndexFormatTest and TextureFormatTest derive from it, so
// they also get device_, ReadBack and the draw helpers.
class BufferTest : public DeviceFixture {
protected:
    // Returns a managed vertex buffer holding a four-vertex strip over x and y from 2 to 10, which
    // fills 8 by 8 = 64 pixels in one colour; the caller owns it and must Release it after
    // unbinding it.
    IDirect3DVertexBuffer9* QuadBuffer(D3DCOLOR color)
    {
        const ColorVertex vertices[4] = {
            {2, 2, 0, 1, color}, {10, 2, 0, 1, color}, {2, 10, 0, 1, color}, {10, 10, 0, 1, color}};
        IDirect3DVertexBuffer9* buffer = nullptr;
        // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
        // returning void; the managed pool lets the buffer be locked and filled here.
        EXPECT_EQ(device_->CreateVertexBuffer(sizeof(vertices), 0, kColorFvf, D3DPOOL_MANAGED, &buffer, nullptr),
                  D3D_OK);
        void* data = nullptr;
        EXPECT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_NOSYSLOCK), D3D_OK);
        std::memcpy(data, vertices, sizeof(vertices));
        EXPECT_EQ(buffer->Unlock(), D3D_OK);
        return buffer;
    }
};

TEST_F(BufferTest, DrawPrimitiveReadsTheStream)
{
    IDirect3DVertexBuffer9* buffer = QuadBuffer(0xFF00FF00u);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    device_->SetStreamSource(0, buffer, 0, sizeof(ColorVertex));
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    const RgbaImage image = ReadBack();
    // QuadBuffer's 8 by 8 square gives 64 green pixels, and (2, 2) is its top-left pixel, so the
    // first covered row and column are included.
    EXPECT_EQ(CountPixels(image, 0xFF00FF00u), 64);
    EXPECT_EQ(image.At(2, 2), 0xFF00FF00u);
    // The stream is unbound before the buffer is released, the order every test here keeps.
    device_->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
}

// A dynamic buffer locked whole and drawn in parts: a draw sends the changed bytes it reads, and
// the bytes changed beyond them reach the next draw that reads them.
TEST_F(BufferTest, ABufferLockedWholeIsSentAsFarAsEachDrawReads)
{
    constexpr int kQuads = 3;
    IDirect3DVertexBuffer9* buffer = nullptr;
    // 4096 bytes leave room beyond the 12 vertices used; NOOVERWRITE locks are meant for buffers
    // made with D3DUSAGE_DYNAMIC.
    ASSERT_EQ(device_->CreateVertexBuffer(4096, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kColorFvf, D3DPOOL_DEFAULT,
                                          &buffer, nullptr),
              D3D_OK);
    // Quad q covers pixels 5q + 1 .. 5q + 4 of rows 2 .. 5, drawn as a strip of 4 vertices.
    const auto fill = [&](const D3DCOLOR (&colours)[kQuads]) {
        void* data = nullptr;
        // Each fill locks the whole buffer (offset and size 0), so the lock does not say which
        // bytes changed; the test checks that each draw still sees the new bytes it reads.
        ASSERT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_NOOVERWRITE), D3D_OK);
        auto* vertices = static_cast<ColorVertex*>(data);
        for (int q = 0; q < kQuads; ++q) {
            // Worked: q = 1 gives left 6, so columns 6 to 9 and rows 2 to 5, 16 pixels.
            const float left = static_cast<float>(5 * q + 1);
            const D3DCOLOR c = colours[q];
            vertices[4 * q + 0] = {left, 2, 0, 1, c};
            vertices[4 * q + 1] = {left + 4, 2, 0, 1, c};
            vertices[4 * q + 2] = {left, 6, 0, 1, c};
            vertices[4 * q + 3] = {left + 4, 6, 0, 1, c};
        }
        ASSERT_EQ(buffer->Unlock(), D3D_OK);
    };
    const auto draw = [&](int quad) {
        // Quad q starts at vertex 4q, and a strip of two triangles uses its four vertices.
        ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, static_cast<UINT>(4 * quad), 2), D3D_OK);
    };
    device_->SetFVF(kColorFvf);
    device_->SetStreamSource(0, buffer, 0, sizeof(ColorVertex));
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // A first fill and a draw of quad 0 before the steps, so each step changes bytes that a draw
    // has already read.
    fill({0xFF101010u, 0xFF101010u, 0xFF101010u});
    draw(0);

    struct Step {
        D3DCOLOR colours[kQuads];
        int drawOrder[kQuads];
    };
    // Each step gives all three quads colours used nowhere else in that step and draws them in
    // another order, so the quad drawn first, in the middle and last must each show its new
    // colour.
    const Step steps[] = {
        {{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}, {0, 1, 2}},
        {{0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu}, {1, 0, 2}},
        {{0xFF800000u, 0xFF008000u, 0xFF000080u}, {2, 1, 0}},
        {{0xFF404040u, 0xFF808080u, 0xFFC0C0C0u}, {0, 2, 1}},
    };
    for (const Step& step : steps) {
        fill(step.colours);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        for (int quad : step.drawOrder) {
            draw(quad);
        }
        const RgbaImage image = ReadBack();
        for (int q = 0; q < kQuads; ++q) {
            // Each colour is checked at its quad's top-left pixel and counted as 4 by 4 = 16
            // pixels, so a quad drawn from the previous fill's bytes fails both checks.
            EXPECT_EQ(image.At(static_cast<UINT>(5 * q + 1), 2), step.colours[q]) << "quad " << q;
            EXPECT_EQ(CountPixels(image, step.colours[q]), 16) << "quad " << q;
        }
    }
    device_->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
}

// The same two triangles from 16- and 32-bit index buffers, with a base vertex and start index.
class IndexFormatTest : public BufferTest, public ::testing::WithParamInterface<D3DFORMAT> {};

TEST_P(IndexFormatTest, DrawIndexedPrimitiveUsesTheIndexSize)
{
    const D3DFORMAT format = GetParam();
    // Index width in bytes: 4 for INDEX32, 2 for INDEX16; the buffer size and the way indices are
    // written follow it.
    const UINT size = format == D3DFMT_INDEX32 ? 4 : 2;
    IDirect3DVertexBuffer9* buffer = QuadBuffer(0xFFFF0000u);
    // Indices 9 (unused), then 0 1 2 2 1 3 relative to base vertex 0.
    const std::uint32_t indices[7] = {9, 0, 1, 2, 2, 1, 3};
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    ASSERT_EQ(device_->CreateIndexBuffer(7 * size, 0, format, D3DPOOL_MANAGED, &indexBuffer, nullptr), D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(indexBuffer->Lock(0, 0, &data, 0), D3D_OK);
    // Writes each index at the chosen width; all values are below 10, so they fit 16 bits
    // unchanged.
    for (int i = 0; i < 7; ++i) {
        if (size == 4) {
            static_cast<std::uint32_t*>(data)[i] = indices[i];
        } else {
            static_cast<std::uint16_t*>(data)[i] = static_cast<std::uint16_t>(indices[i]);
        }
    }
    indexBuffer->Unlock();
    D3DINDEXBUFFER_DESC desc{};
    indexBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Format, format);
    // 7 indices times the width: 14 bytes for INDEX16, 28 for INDEX32.
    EXPECT_EQ(desc.Size, 7 * size);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    device_->SetStreamSource(0, buffer, 0, sizeof(ColorVertex));
    device_->SetIndices(indexBuffer);
    // Base vertex 0, vertices 0 to 3, start index 1 and two triangles: the draw reads indices 1 to
    // 6 (0 1 2 2 1 3) and skips the 9 at index 0, which names a vertex past the four in the
    // buffer.
    ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 1, 2), D3D_OK);
    // Both triangles fill QuadBuffer's 8 by 8 square: 64 red pixels.
    EXPECT_EQ(CountPixels(ReadBack(), 0xFFFF0000u), 64);
    device_->SetIndices(nullptr);
    device_->SetStreamSource(0, nullptr, 0, 0);
    indexBuffer->Release();
    buffer->Release();
}

// The name generator gives the two instances the suffixes Index16 and Index32 instead of numbers.
INSTANTIATE_TEST_SUITE_P(Formats, IndexFormatTest, ::testing::Values(D3DFMT_INDEX16, D3DFMT_INDEX32),
                         [](const ::testing::TestParamInfo<D3DFORMAT>& info) {
                             return std::string(info.param == D3DFMT_INDEX16 ? "Index16" : "Index32");
                         });

TEST_F(BufferTest, DrawIndexedPrimitiveUpDrawsFromCallerMemory)
{
    // A quad from 0 to 4 on both axes, so 16 pixels; vertices and 16-bit indices stay in this
    // function's memory and no stream or index buffer is bound.
    const ColorVertex vertices[4] = {{0, 0, 0, 1, 0xFF0000FFu},
                                     {4, 0, 0, 1, 0xFF0000FFu},
                                     {0, 4, 0, 1, 0xFF0000FFu},
                                     {4, 4, 0, 1, 0xFF0000FFu}};
    const std::uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, vertices,
                                              sizeof(ColorVertex)),
              D3D_OK);
    EXPECT_EQ(CountPixels(ReadBack(), 0xFF0000FFu), 16);
}

// Two streams through a declaration, drawn by the transformed fixed path.
TEST_F(BufferTest, DeclarationWithTwoStreamsAndTransforms)
{
    // Positions run from -1 to 1 at depth 0.5 and pass through the world transform below instead
    // of being given in pixels.
    const float positions[4][3] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
    const D3DCOLOR colors[4] = {0xFF808080u, 0xFF808080u, 0xFF808080u, 0xFF808080u};
    IDirect3DVertexBuffer9* positionBuffer = nullptr;
    IDirect3DVertexBuffer9* colorBuffer = nullptr;
    // FVF 0 on both buffers: the layout comes from the declaration.
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof(positions), 0, 0, D3DPOOL_MANAGED, &positionBuffer, nullptr), D3D_OK);
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof(colors), 0, 0, D3DPOOL_MANAGED, &colorBuffer, nullptr), D3D_OK);
    void* data = nullptr;
    positionBuffer->Lock(0, 0, &data, 0);
    std::memcpy(data, positions, sizeof(positions));
    positionBuffer->Unlock();
    colorBuffer->Lock(0, 0, &data, 0);
    std::memcpy(data, colors, sizeof(colors));
    colorBuffer->Unlock();
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {1, 0, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        D3DDECL_END(),
    };
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device_->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    UINT count = 0;
    // A null array asks only for the count, which includes D3DDECL_END: two elements plus the end
    // make 3.
    declaration->GetDeclaration(nullptr, &count);
    EXPECT_EQ(count, 3u);
    // Scale to the left half: x' = x / 2 - 1 / 2.
    D3DMATRIX world{};
    world.m[0][0] = 0.5f;
    world.m[1][1] = 1.0f;
    world.m[2][2] = 1.0f;
    // With row vectors the fourth row is the translation. Worked: x = -1 gives -0.5 - 0.5 = -1 and
    // x = 1 gives 0.5 - 0.5 = 0, so the quad covers the left half.
    world.m[3][0] = -0.5f;
    world.m[3][3] = 1.0f;
    device_->SetTransform(D3DTS_WORLD, &world);
    device_->SetVertexDeclaration(declaration);
    // Strides match the element sizes: 12 bytes for FLOAT3 positions, 4 for a D3DCOLOR.
    device_->SetStreamSource(0, positionBuffer, 0, 12);
    device_->SetStreamSource(1, colorBuffer, 0, 4);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    const RgbaImage image = ReadBack();
    // (3, 8) must be grey and (12, 8) black, and the count asks for exactly half of kWidth times
    // kHeight pixels grey.
    EXPECT_EQ(image.At(3, 8), 0xFF808080u);
    EXPECT_EQ(image.At(12, 8), 0xFF000000u);
    EXPECT_EQ(CountPixels(image, 0xFF808080u), static_cast<int>(kWidth * kHeight / 2));
    device_->SetStreamSource(0, nullptr, 0, 0);
    device_->SetStreamSource(1, nullptr, 0, 0);
    device_->SetVertexDeclaration(nullptr);
    declaration->Release();
    positionBuffer->Release();
    colorBuffer->Release();
}

TEST_F(BufferTest, DeclarationsWithoutTerminatorOrBadTypeAreRefused)
{
    // MAXD3DDECLLENGTH + 1 position elements with no D3DDECL_END among them, so no end is found
    // within the longest length a declaration may have.
    D3DVERTEXELEMENT9 unterminated[MAXD3DDECLLENGTH + 1];
    for (auto& element : unterminated) {
        element = {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0};
    }
    IDirect3DVertexDeclaration9* declaration = nullptr;
    EXPECT_EQ(device_->CreateVertexDeclaration(unterminated, &declaration), D3DERR_INVALIDCALL);
    // Type 99 is no D3DDECLTYPE value.
    const D3DVERTEXELEMENT9 badType[] = {{0, 0, 99, 0, 0, 0}, D3DDECL_END()};
    EXPECT_EQ(device_->CreateVertexDeclaration(badType, &declaration), D3DERR_INVALIDCALL);
    // Neither refusal may hand out an object: declaration stays null after both calls.
    EXPECT_EQ(declaration, nullptr);
}

// Resources made and filled on another thread reach OpenGL on the rendering thread.
TEST_F(BufferTest, ResourcesFilledOnAnotherThreadAreUploadedWhenDrawn)
{
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);  // this thread renders
    IDirect3DTexture9* texture = nullptr;
    IDirect3DVertexBuffer9* buffer = nullptr;
    // The loader writes texture and buffer through references; join before use makes its writes
    // visible to this thread.
    std::thread loader([&] {
        ASSERT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        texture->LockRect(0, &locked, nullptr, 0);
        // All four texels get the same opaque cyan, so any texture coordinate samples that colour.
        std::fill_n(static_cast<std::uint32_t*>(locked.pBits), 4, 0xFF00FFFFu);
        texture->UnlockRect(0);
        texture->PreLoad();  // not the rendering thread: stays a CPU copy until drawn
        // Vertices from 0 to 16 with white diffuse and texture coordinates 0 to 1; the check below
        // expects every pixel of the target to show the texture.
        const TexturedVertex vertices[4] = {{0, 0, 0, 1, 0xFFFFFFFFu, 0, 0},
                                            {16, 0, 0, 1, 0xFFFFFFFFu, 1, 0},
                                            {0, 16, 0, 1, 0xFFFFFFFFu, 0, 1},
                                            {16, 16, 0, 1, 0xFFFFFFFFu, 1, 1}};
        ASSERT_EQ(device_->CreateVertexBuffer(sizeof(vertices), 0, kTexturedFvf, D3DPOOL_MANAGED, &buffer, nullptr),
                  D3D_OK);
        void* data = nullptr;
        buffer->Lock(0, 0, &data, 0);
        std::memcpy(data, vertices, sizeof(vertices));
        buffer->Unlock();
    });
    loader.join();
    device_->SetFVF(kTexturedFvf);
    device_->SetTexture(0, texture);
    device_->SetStreamSource(0, buffer, 0, sizeof(TexturedVertex));
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    // Every pixel must be cyan, which happens only if the copy filled on the loader thread reached
    // the draw.
    EXPECT_EQ(CountPixels(ReadBack(), 0xFF00FFFFu), static_cast<int>(kWidth * kHeight));

    // Changed again elsewhere, shown again here.
    std::thread changer([&] {
        D3DLOCKED_RECT locked{};
        texture->LockRect(0, &locked, nullptr, 0);
        std::fill_n(static_cast<std::uint32_t*>(locked.pBits), 4, 0xFFFF0000u);
        texture->UnlockRect(0);
    });
    // The changer writes red into a texture already drawn; the next draw must show red everywhere,
    // not the cyan sent before.
    changer.join();
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(CountPixels(ReadBack(), 0xFFFF0000u), static_cast<int>(kWidth * kHeight));
    device_->SetTexture(0, nullptr);
    device_->SetStreamSource(0, nullptr, 0, 0);
    texture->Release();
    // Released on another thread: the GL objects go on the rendering thread later.
    std::thread releaser([&] { buffer->Release(); });
    releaser.join();
    // A draw on the rendering thread after the buffer was released on another thread, the point
    // where the comment above expects its GL objects to go.
    DrawRect(0, 0, 1, 1, 0xFFFFFFFFu);
}

// Texture formats read back as Direct3D gives them: missing alpha is 1, luminance is grey.
struct FormatCase {
    D3DFORMAT format;
    std::uint32_t texel;  // little-endian bytes of one texel
    // How many low bytes of texel are copied into the 1 by 1 texture: 4, 2 or 1.
    UINT bytes;
    // Expected back-buffer colour as 0xAARRGGBB, with alpha 0xFF in every case.
    std::uint32_t expected;
};

class TextureFormatTest : public BufferTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(TextureFormatTest, SamplesAsDirect3DDoes)
{
    const FormatCase format = GetParam();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, format.format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    // memcpy takes the first bytes of texel in memory, its low-order bytes on a little-endian
    // machine as the texel comment assumes.
    std::memcpy(locked.pBits, &format.texel, format.bytes);
    texture->UnlockRect(0);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    device_->SetTexture(0, texture);
    // A 16 by 16 quad over a 1 by 1 texture, so every pixel, (4, 4) included, samples the single
    // texel.
    DrawTexturedRect(0, 0, 16, 16, 0, 0, 1, 1);
    device_->SetTexture(0, nullptr);
    // The back buffer keeps no alpha: the colour channels are compared.
    const std::uint32_t color = ReadBack().At(4, 4);
    // A tolerance of 1 leaves room for rounding when short channels are widened to 8 bits.
    EXPECT_TRUE(ColorNear(color, format.expected, 1)) << std::hex << color << " for format " << std::dec
                                                      << format.format;
    texture->Release();
}

// Worked: A1R5G5B5 0xFC00 sets the alpha bit and all five red bits, so red reads 0xFF; R5G6B5
// 0x07E0 sets all six green bits; A8R8G8B8 keeps its colour while alpha 0x80 is lost in the back
// buffer; L8 0x80 spreads into grey 0x808080.
INSTANTIATE_TEST_SUITE_P(Formats, TextureFormatTest,
                         ::testing::Values(FormatCase{D3DFMT_A8R8G8B8, 0x80112233u, 4, 0xFF112233u},
                                           FormatCase{D3DFMT_X8R8G8B8, 0x00445566u, 4, 0xFF445566u},
                                           FormatCase{D3DFMT_A1R5G5B5, 0xFC00u, 2, 0xFFFF0000u},
                                           FormatCase{D3DFMT_R5G6B5, 0x07E0u, 2, 0xFF00FF00u},
                                           FormatCase{D3DFMT_L8, 0x80u, 1, 0xFF808080u},
                                           // Alpha only: the colour channels read 0.
                                           FormatCase{D3DFMT_A8, 0x80u, 1, 0xFF000000u}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                             // Case names come from the numeric D3DFORMAT value.
                             return ::Testing::CaseName("format", static_cast<int>(info.param.format));
                         });

}  // namespace
}  // namespace Host::Testing
