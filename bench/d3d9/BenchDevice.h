#pragma once

// What the drawing benchmarks share: a hidden window in the device's window format (headless
// under SDL_VIDEODRIVER=offscreen), a device on it, and plain OpenGL programs.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include "host/d3d9/D3D9.h"

namespace Bench {

SDL_Window* MakeWindow(int width, int height);
void CloseWindow(SDL_Window* window);
// A device with a width x height X8R8G8B8 back buffer (and a D24S8 depth surface when
// withDepth) presenting without waiting; null when it cannot be made.
IDirect3DDevice9* MakeDevice(IDirect3D9* direct3D, SDL_Window* window, int width, int height, bool withDepth);
// A GL 3.3 core context on the window, made current, swapping without waiting.
SDL_GLContext MakeContext(SDL_Window* window);
GLuint LinkProgram(const char* vertexSource, const char* fragmentSource);

}  // namespace Bench
