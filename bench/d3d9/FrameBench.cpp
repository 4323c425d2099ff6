// An empty frame (clear and present) at 1280 x 720 through the Direct3D 9 stand-in, beside plain
// OpenGL in the same run: a clear, one full-screen quad and a swap, and the same with a flipped
// full-frame copy from an off-screen target before the swap. Times are the CPU of the whole
// process (the software rasteriser's threads included) per frame.

#include <benchmark/benchmark.h>

#include "BenchDevice.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// A window with a device that has a depth-stencil surface, for the frames through the device.
struct WindowDevice {
    WindowDevice()
        : window(Bench::MakeWindow(kWidth, kHeight)), direct3D(Direct3DCreate9(D3D_SDK_VERSION)),
          device(Bench::MakeDevice(direct3D, window, kWidth, kHeight, true))
    {
    }
    ~WindowDevice()
    {
        if (device) {
            device->Release();
        }
        direct3D->Release();
        Bench::CloseWindow(window);
    }
    SDL_Window* window;
    IDirect3D9* direct3D;
    IDirect3DDevice9* device;
};

void EmptyFrameThroughDevice(benchmark::State& state)
{
    WindowDevice made;
    IDirect3DDevice9* device = made.device;
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
}

// The same frame with one black full-screen quad (pre-transformed, vertex colour, no depth test),
// the work of the plain frames below.
void QuadFrameThroughDevice(benchmark::State& state)
{
    WindowDevice made;
    IDirect3DDevice9* device = made.device;
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    struct Vertex {
        float x, y, z, rhw;
        DWORD colour;
    };
    const float w = static_cast<float>(kWidth) - 0.5f;
    const float h = static_cast<float>(kHeight) - 0.5f;
    const Vertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0xFF000000u},
                            {w, -0.5f, 0, 1, 0xFF000000u},
                            {-0.5f, h, 0, 1, 0xFF000000u},
                            {w, h, 0, 1, 0xFF000000u}};
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    for (auto _ : state) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
}

const char* const kQuadVertex = R"(#version 330 core
const vec2 corners[4] = vec2[4](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));
void main() { gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0); }
)";

const char* const kQuadFragment = R"(#version 330 core
out vec4 outColor;
void main() { outColor = vec4(0.0, 0.0, 0.0, 1.0); }
)";

// withCopy: the quad goes to an off-screen target that is copied, flipped, into the window.
// release: the context is let go after each swap and taken again before the next frame.
// flush: the frame is sent to the rasteriser before the swap, as a swap to a visible window
// does; the swap of an off-screen window alone leaves it binned, undrawn.
// quad: without it the frame is the clear alone, the work of the device's empty frame.
void PlainFrame(benchmark::State& state, bool withCopy, bool release = false, bool flush = false, bool quad = true)
{
    SDL_Window* window = Bench::MakeWindow(kWidth, kHeight);
    SDL_GLContext context = Bench::MakeContext(window);
    if (!context) {
        state.SkipWithError("no context");
        return;
    }
    glUseProgram(Bench::LinkProgram(kQuadVertex, kQuadFragment));
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    GLuint target = 0;
    GLuint framebuffer = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, kWidth, kHeight);
    for (auto _ : state) {
        if (release)
            SDL_GL_MakeCurrent(window, context);
        glBindFramebuffer(GL_FRAMEBUFFER, withCopy ? framebuffer : 0);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (quad)
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        if (withCopy) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glBlitFramebuffer(0, 0, kWidth, kHeight, 0, kHeight, kWidth, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        if (flush)
            glFlush();
        SDL_GL_SwapWindow(window);
        if (release)
            SDL_GL_MakeCurrent(window, nullptr);
    }
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
    Bench::CloseWindow(window);
}

void PlainQuadAndSwap(benchmark::State& state) { PlainFrame(state, false); }
void PlainQuadCopyAndSwap(benchmark::State& state) { PlainFrame(state, true); }
void PlainQuadSwapAndRelease(benchmark::State& state) { PlainFrame(state, false, true); }
void PlainQuadFlushAndSwap(benchmark::State& state) { PlainFrame(state, false, false, true); }
void PlainClearFlushAndSwap(benchmark::State& state) { PlainFrame(state, false, false, true, false); }

}  // namespace

BENCHMARK(EmptyFrameThroughDevice)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(2.0);
BENCHMARK(QuadFrameThroughDevice)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(2.0);
BENCHMARK(PlainQuadAndSwap)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(2.0);
BENCHMARK(PlainClearFlushAndSwap)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(2.0);
BENCHMARK(PlainQuadFlushAndSwap)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(2.0);
BENCHMARK(PlainQuadSwapAndRelease)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(2.0);
BENCHMARK(PlainQuadCopyAndSwap)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(2.0);
