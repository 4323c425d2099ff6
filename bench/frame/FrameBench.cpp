// An empty frame (clear and present) at 1280 x 720 through the Direct3D 9 stand-in, beside plain
// OpenGL in the same run: a clear, one full-screen quad and a swap, and the same with a flipped
// full-frame copy from an off-screen target before the swap. Times are the CPU of the whole
// process (the software rasteriser's threads included) per frame.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "host/d3d9/D3D9.h"

namespace {

// One size for the back buffer, the window, the off-screen texture, the viewport and the blit.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// The game window's own pixel format: 8-bit channels, 24-bit depth, 8-bit stencil.
SDL_Window* MakeWindow()
{
    // An overwrite flag of 0 keeps any SDL_VIDEODRIVER already in the environment, so another
    // driver such as x11 can be picked.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    // Reset first, so the core 3.3 context attributes that PlainFrame sets do not carry over into
    // a later window.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    return SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
}

void CloseWindow(SDL_Window* window)
{
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Each iteration clears the colour and depth, runs an empty scene and presents. The SDL window
// pointer is passed as the device window handle.
void EmptyFrameThroughDevice(benchmark::State& state)
{
    SDL_Window* window = MakeWindow();
    IDirect3D9* direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = kWidth;
    parameters.BackBufferHeight = kHeight;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = reinterpret_cast<HWND>(window);
    parameters.Windowed = 1;
    parameters.EnableAutoDepthStencil = 1;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    if (!direct3D || FAILED(direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, parameters.hDeviceWindow,
                                                   D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device))) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        // Clears to opaque black, depth 1 and stencil 0.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    device->Release();
    direct3D->Release();
    CloseWindow(window);
}

// Draws a full-screen quad from gl_VertexID alone, as a four-corner triangle strip, without vertex
// buffers.
const char* const kQuadVertex = R"(#version 330 core
const vec2 corners[4] = vec2[4](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));
void main() { gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0); }
)";

// Fills the quad with opaque black, the same colour the device path clears to.
const char* const kQuadFragment = R"(#version 330 core
out vec4 outColor;
void main() { outColor = vec4(0.0, 0.0, 0.0, 1.0); }
)";

GLuint Compile(GLenum stage, const char* source)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// withCopy: the quad goes to an off-screen target that is copied, flipped, into the window.
void PlainFrame(benchmark::State& state, bool withCopy)
{
    SDL_Window* window = MakeWindow();
    // Context attributes are set after the window exists but before SDL_GL_CreateContext, which
    // reads them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        state.SkipWithError("no context");
        return;
    }
    // A swap interval of 0 keeps the swap from waiting for vertical blank.
    SDL_GL_SetSwapInterval(0);
    const GLuint program = glCreateProgram();
    glAttachShader(program, Compile(GL_VERTEX_SHADER, kQuadVertex));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER, kQuadFragment));
    glLinkProgram(program);
    glUseProgram(program);
    GLuint vertexArray = 0;
    // A core profile needs a bound vertex array object to draw, even without attributes.
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    GLuint target = 0;
    GLuint framebuffer = 0;
    // The texture-backed framebuffer is made in both variants but only drawn to when withCopy is
    // set.
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, kWidth, kHeight);
    for (auto _ : state) {
        // The draw target is rebound every frame, because the previous frame's blit left
        // framebuffer 0 bound for drawing.
        glBindFramebuffer(GL_FRAMEBUFFER, withCopy ? framebuffer : 0);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        if (withCopy) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            // Swapping the destination's y bounds (kHeight to 0) flips the image vertically; the
            // sizes match, so nearest filtering is enough.
            glBlitFramebuffer(0, 0, kWidth, kHeight, 0, kHeight, kWidth, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        SDL_GL_SwapWindow(window);
    }
    // The context is released from the window before it is deleted.
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
    CloseWindow(window);
}

void PlainQuadAndSwap(benchmark::State& state) { PlainFrame(state, false); }
void PlainQuadCopyAndSwap(benchmark::State& state) { PlainFrame(state, true); }

}  // namespace

// Process CPU time counts every thread of the process, and each benchmark runs for at least 2
// seconds.
BENCHMARK(EmptyFrameThroughDevice)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(2.0);
BENCHMARK(PlainQuadAndSwap)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(2.0);
BENCHMARK(PlainQuadCopyAndSwap)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(2.0);

BENCHMARK_MAIN();
