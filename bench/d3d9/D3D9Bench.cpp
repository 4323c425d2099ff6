// 10,000 textured, alpha-blended quads a frame, drawn through the Direct3D 9 stand-in the way
// sprites draw (DrawPrimitiveUP, texture and blend changes between batches), and the same quads
// drawn with plain OpenGL in its own context, in the same run. Each frame ends with glFinish,
// so the rasteriser's work is counted on both sides; times are the CPU of the whole process.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "BenchDevice.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kQuads = 10000;
constexpr int kQuadsPerBatch = 4;
// 10000 / 4 gives 2500 draw calls a frame.
constexpr int kBatches = kQuads / kQuadsPerBatch;
// The blend mode flips at batches 0, 8, ..., 2496: 313 changes a frame, alternating between normal
// and additive.
constexpr int kBatchesPerBlendChange = 8;
constexpr int kTextures = 4;
constexpr int kTextureSize = 32;

// The field order matches D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1: 16 bytes of position, the
// colour at byte 16 and uv at byte 20, 28 bytes in all. The GL attribute offsets depend on this
// layout.
struct Vertex {
    float x, y, z, rhw;
    std::uint32_t color;
    float u, v;
};

// A fixed seed and a linear congruential step give both benchmarks the same quads. Each quad is
// six vertices, triangles a-b-c and b-d-c.
std::vector<Vertex> MakeQuads()
{
    std::vector<Vertex> vertices;
    vertices.reserve(kQuads * 6);
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int i = 0; i < kQuads; ++i) {
        // The modulus 640 - 24 keeps every 24-pixel quad inside the 640-wide target. For example,
        // x = 615 ends at 639.
        const float x = static_cast<float>(next() % (kWidth - 24));
        const float y = static_cast<float>(next() % (kHeight - 24));
        // The top byte is fixed at 0x80, and the low 24 bits are random.
        const std::uint32_t color = 0x80000000u | (next() & 0xFFFFFF);
        const Vertex a{x, y, 0, 1, color, 0, 0};
        const Vertex b{x + 24, y, 0, 1, color, 1, 0};
        const Vertex c{x, y + 24, 0, 1, color, 0, 1};
        const Vertex d{x + 24, y + 24, 0, 1, color, 1, 1};
        for (const Vertex& v : {a, b, c, b, d, c}) {
            vertices.push_back(v);
        }
    }
    return vertices;
}

std::vector<std::uint32_t> TexturePixels(int index)
{
    std::vector<std::uint32_t> pixels(kTextureSize * kTextureSize);
    for (int y = 0; y < kTextureSize; ++y) {
        for (int x = 0; x < kTextureSize; ++x) {
            // This is a checkerboard of 4x4-pixel cells. Adding index flips the phase between
            // neighbouring textures, and the non-white colour is scaled by index + 1 with 32-bit
            // wraparound.
            const bool check = ((x / 4) + (y / 4) + index) % 2 == 0;
            pixels[y * kTextureSize + x] = check ? 0xFFFFFFFFu : 0x80402010u * static_cast<std::uint32_t>(index + 1);
        }
    }
    return pixels;
}

void DrawThroughLayer(benchmark::State& state)
{
    SDL_Window* window = Bench::MakeWindow(kWidth, kHeight);
    IDirect3D9* direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9* device = Bench::MakeDevice(direct3D, window, kWidth, kHeight, false);
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    IDirect3DTexture9* textures[kTextures] = {};
    for (int i = 0; i < kTextures; ++i) {
        device->CreateTexture(kTextureSize, kTextureSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &textures[i],
                              nullptr);
        D3DLOCKED_RECT locked{};
        textures[i]->LockRect(0, &locked, nullptr, 0);
        const std::vector<std::uint32_t> pixels = TexturePixels(i);
        // This copies 32 * 32 * 4 = 4096 bytes in one block from the start of the locked level.
        std::memcpy(locked.pBits, pixels.data(), pixels.size() * 4);
        textures[i]->UnlockRect(0);
    }
    const std::vector<Vertex> vertices = MakeQuads();
    // XYZRHW vertices are already transformed, so with rhw = 1 their x and y are screen pixels.
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // Alpha is the texture's alpha times the vertex diffuse alpha.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    for (auto _ : state) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
        for (int batch = 0; batch < kBatches; ++batch) {
            if (batch % kBatchesPerBlendChange == 0) {
                const bool additive = (batch / kBatchesPerBlendChange) % 2 == 1;
                device->SetRenderState(D3DRS_DESTBLEND, additive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
            }
            device->SetTexture(0, textures[batch % kTextures]);
            // Each call draws 8 triangles from the vertices of that batch's four quads, starting
            // at index batch * 24.
            device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, kQuadsPerBatch * 2, &vertices[batch * kQuadsPerBatch * 6],
                                    sizeof(Vertex));
        }
        device->EndScene();
        glFinish();
    }
    state.counters["quads/frame"] = kQuads;
    // The texture is unbound from stage 0 before the textures are released.
    device->SetTexture(0, nullptr);
    for (IDirect3DTexture9* texture : textures) {
        texture->Release();
    }
    device->Release();
    direct3D->Release();
    Bench::CloseWindow(window);
}

// Pixel positions become clip space with a half-pixel offset and y flipped. For example, x = 0
// maps to 0.5 / 640 * 2 - 1 ≈ -0.998.
const char* const kPlainVertex = R"(#version 330 core
layout(location = 0) in vec4 position;
layout(location = 1) in vec4 color;
layout(location = 2) in vec2 texCoord;
uniform vec2 size;
out vec4 vertexColor;
out vec2 vertexTexCoord;
void main()
{
    gl_Position = vec4((position.x + 0.5) / size.x * 2.0 - 1.0, 1.0 - (position.y + 0.5) / size.y * 2.0, 0.0, 1.0);
    vertexColor = color;
    vertexTexCoord = texCoord;
}
)";

const char* const kPlainFragment = R"(#version 330 core
uniform sampler2D image;
in vec4 vertexColor;
in vec2 vertexTexCoord;
out vec4 outColor;
void main()
{
    outColor = vertexColor * texture(image, vertexTexCoord);
}
)";

void DrawWithPlainGl(benchmark::State& state)
{
    SDL_Window* window = Bench::MakeWindow(kWidth, kHeight);
    SDL_GLContext context = Bench::MakeContext(window);
    if (!context) {
        state.SkipWithError("no context");
        return;
    }
    const GLuint program = Bench::LinkProgram(kPlainVertex, kPlainFragment);
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "size"), kWidth, kHeight);
    glUniform1i(glGetUniformLocation(program, "image"), 0);

    // Drawing goes into an RGB8 texture attached to an offscreen framebuffer, not the window's
    // framebuffer.
    GLuint framebuffer = 0;
    GLuint target = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, kWidth, kHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, kWidth, kHeight);

    GLuint textures[kTextures] = {};
    glGenTextures(kTextures, textures);
    for (int i = 0; i < kTextures; ++i) {
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        const std::vector<std::uint32_t> pixels = TexturePixels(i);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSize, kTextureSize, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     pixels.data());
        // Setting MAX_LEVEL to 0 makes the single-level texture complete without mipmaps.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    GLuint vertexArray = 0;
    GLuint buffer = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // A batch is 4 * 6 * 28 = 672 bytes, so 4 MiB holds 6241 batches, about 2.5 frames of 2500.
    constexpr GLsizeiptr kStreamBytes = 4 << 20;
    glBufferData(GL_ARRAY_BUFFER, kStreamBytes, nullptr, GL_STREAM_DRAW);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
    // Size GL_BGRA reads the packed ARGB colour bytes in swizzled order, so the D3D colour value
    // serves as RGBA without conversion.
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(16));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(20));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glEnable(GL_BLEND);

    const std::vector<Vertex> vertices = MakeQuads();
    constexpr GLsizeiptr kBatchBytes = kQuadsPerBatch * 6 * sizeof(Vertex);
    GLintptr position = 0;
    for (auto _ : state) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        for (int batch = 0; batch < kBatches; ++batch) {
            if (batch % kBatchesPerBlendChange == 0) {
                const bool additive = (batch / kBatchesPerBlendChange) % 2 == 1;
                glBlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
            }
            glBindTexture(GL_TEXTURE_2D, textures[batch % kTextures]);
            // When the next batch would pass the end, glBufferData replaces the storage and
            // writing restarts at 0. This is what lets the unsynchronized map below write without
            // overwriting data a pending draw may still read.
            if (position + kBatchBytes > kStreamBytes) {
                glBufferData(GL_ARRAY_BUFFER, kStreamBytes, nullptr, GL_STREAM_DRAW);
                position = 0;
            }
            void* mapped = glMapBufferRange(GL_ARRAY_BUFFER, position, kBatchBytes,
                                            GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
            std::memcpy(mapped, &vertices[batch * kQuadsPerBatch * 6], kBatchBytes);
            glUnmapBuffer(GL_ARRAY_BUFFER);
            // Positions are always multiples of 672, which is a multiple of 28. Dividing by
            // sizeof(Vertex) therefore gives an exact first vertex index.
            glDrawArrays(GL_TRIANGLES, static_cast<GLint>(position / sizeof(Vertex)), kQuadsPerBatch * 6);
            position += kBatchBytes;
        }
        glFinish();
    }
    state.counters["quads/frame"] = kQuads;
    // The context is released from the window before it is deleted.
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
    Bench::CloseWindow(window);
}

}  // namespace

// Each benchmark runs for at least 3 seconds and is timed by the CPU time of the whole process.
BENCHMARK(DrawThroughLayer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(3.0);
BENCHMARK(DrawWithPlainGl)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(3.0);

BENCHMARK_MAIN();
