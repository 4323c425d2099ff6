#pragma once

// A hidden OpenGL window with a device on it (headless under SDL_VIDEODRIVER=offscreen), and
// helpers to draw pre-transformed quads and to read pixels back.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/d3d9/D3D9.h"
#include "host/d3d9/Screenshot.h"

namespace Host::Testing {

struct ColorVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
};
static_assert(sizeof(ColorVertex) == 20);

struct TexturedVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
static_assert(sizeof(TexturedVertex) == 28);

inline constexpr DWORD kColorFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
inline constexpr DWORD kTexturedFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

class DeviceFixture : public ::testing::Test {
protected:
    static constexpr UINT kWidth = 16;
    static constexpr UINT kHeight = 16;

    void SetUp() override;
    void TearDown() override;
    // The window the device draws on: by default kWidth x kHeight in SDL's default format.
    virtual SDL_Window* MakeWindow();

    // A filled rectangle from (left, top) to (right, bottom) in pixels, as a triangle strip.
    void DrawRect(float left, float top, float right, float bottom, D3DCOLOR color, float z = 0.0f);
    void DrawTexturedRect(float left, float top, float right, float bottom, float u0, float v0, float u1, float v1,
                          D3DCOLOR color = 0xFFFFFFFFu);
    // The back buffer; when the test fails, the last one read is written to
    // <build>/test-output/<test name>.png.
    RgbaImage ReadBack();
    void SaveLastImageIfFailed();
    // Counts the pixels of the image equal to color (within tolerance per channel).
    static int CountPixels(const RgbaImage& image, std::uint32_t color, int tolerance = 0);

    // The back buffer and window size; a test fixture may change them before SetUp.
    UINT width_ = kWidth;
    UINT height_ = kHeight;
    SDL_Window* window_ = nullptr;
    IDirect3D9* direct3D_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    D3DPRESENT_PARAMETERS parameters_{};
    RgbaImage lastImage_;
};

// True when every channel of a and b (0xAARRGGBB) differs by at most tolerance.
bool ColorNear(std::uint32_t a, std::uint32_t b, int tolerance);

}  // namespace Host::Testing
