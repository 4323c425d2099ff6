/*
 * These helpers set up headless drawing for the benchmarks. MakeWindow opens a hidden
 * OpenGL-capable SDL window, and CloseWindow undoes it along with the video subsystem. MakeDevice
 * builds a windowed device on that window from filled-in present parameters. MakeContext instead
 * makes a GL 3.3 core context on it, and LinkProgram compiles and links GL shaders into a program.
 * A window must exist before either MakeDevice or MakeContext is called.
 */
#include "BenchDevice.h"

#include <cstdlib>

#include "host/d3d9/DeviceWindow.h"

namespace Bench {

namespace {

// The shader handle goes straight to LinkProgram, which attaches it. No compile status is read
// here.
GLuint Compile(GLenum stage, const char* source)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

}  // namespace

SDL_Window* MakeWindow(int width, int height)
{
    // An overwrite flag of 0 keeps any SDL_VIDEODRIVER the caller already set, so offscreen is
    // only the default.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    // The format request comes before SDL_CreateWindow so the new window is made with it.
    Host::RequestDeviceWindowFormat();
    return SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
}

void CloseWindow(SDL_Window* window)
{
    SDL_DestroyWindow(window);
    // This balances the SDL_InitSubSystem call in MakeWindow.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

IDirect3DDevice9* MakeDevice(IDirect3D9* direct3D, SDL_Window* window, int width, int height, bool withDepth)
{
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = static_cast<UINT>(width);
    parameters.BackBufferHeight = static_cast<UINT>(height);
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = reinterpret_cast<HWND>(window);
    parameters.Windowed = 1;
    parameters.EnableAutoDepthStencil = withDepth ? 1 : 0;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    // A null direct3D skips CreateDevice, so a failed Direct3DCreate9 comes back as a null device.
    if (!direct3D || FAILED(direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, parameters.hDeviceWindow,
                                                   D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device))) {
        return nullptr;
    }
    return device;
}

SDL_GLContext MakeContext(SDL_Window* window)
{
    // GL attributes apply to contexts created after they are set, so they precede
    // SDL_GL_CreateContext.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context) {
        // An interval of 0 turns off vsync, so swaps never wait for the display.
        SDL_GL_SetSwapInterval(0);
    }
    return context;
}

GLuint LinkProgram(const char* vertexSource, const char* fragmentSource)
{
    const GLuint program = glCreateProgram();
    glAttachShader(program, Compile(GL_VERTEX_SHADER, vertexSource));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER, fragmentSource));
    glLinkProgram(program);
    return program;
}

}  // namespace Bench
