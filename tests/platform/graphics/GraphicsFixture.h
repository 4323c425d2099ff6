#pragma once

// A hidden OpenGL window (headless under SDL_VIDEODRIVER=offscreen) with a graphics object on
// it, and helpers to draw quads through the effects and to read pixels back.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "host/d3d9/D3D9.h"
#include "host/d3d9/Screenshot.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsContext.h"
#include "platform/graphics/effect/D3D9Effect.h"

namespace GX4::Testing {

// Layout 0 of the context: position and one texture coordinate.
struct QuadVertex {
    float x, y, z;
    float u, v;
};

class GraphicsFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void SetUp() override;
    // Releases the graphics object, the window and the video subsystem; a second call does nothing.
    void TearDown() override;

    IDirect3DDevice9* Device() const;
    IGraphicsContext& Context() const { return **graphics_->GetContext(); }
    // The shared parameters of the pool, through the context's effect.
    D3D9Effect::SharedParameters& Shared() const;
    ID3DXEffect& SharedEffect() const { return *Shared().defaultEffect; }
    HWND Window() const { return reinterpret_cast<HWND>(window_); }

    // A texture of width x height texels given row by row as 0xAARRGGBB.
    TextureHandle MakeTexture(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& texels);
    // Draws the rectangle from (left, top) to (right, bottom) with texture coordinates 0..1
    // through layout 0 with the effect's pass of its current technique.
    void DrawQuad(ID3DXEffect& effect, UINT pass, float left, float top, float right, float bottom);
    // The pixel mapping of a target of the size (as the factory sets it for the screen).
    static D3DXMATRIX PixelMapping(float width, float height);
    // The back buffer, or a render texture's level 0; written to <build>/test-output/<test>.png
    // when the test fails.
    Host::RgbaImage ReadBack();
    Host::RgbaImage ReadBack(const TextureHandle& texture);

    SDL_Window* window_ = nullptr;
    bool videoOpen_ = false;
    std::shared_ptr<IGraphics> graphics_;
    Host::RgbaImage lastImage_;
};

struct ExpectedPixel {
    UINT x, y;
    std::uint32_t color;  // 0xAARRGGBB
};

// Checks each pixel of the table exactly.
void ExpectPixels(const Host::RgbaImage& image, std::initializer_list<ExpectedPixel> pixels);

// True when every channel of a and b (0xAARRGGBB) differs by at most tolerance.
bool ColorNear(std::uint32_t a, std::uint32_t b, int tolerance);

}  // namespace GX4::Testing
