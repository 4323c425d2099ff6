#pragma once

// A graphics object on a hidden OpenGL window (headless under SDL_VIDEODRIVER=offscreen) whose
// context draws for real and also records the draws it was asked for, with a back-buffer
// read-back that is written as PNG when the test fails.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "host/d3d9/D3D9.h"
#include "host/d3d9/Screenshot.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/GraphicsContext.h"

namespace GX4::Testing {

struct RecordedDraw {
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLESTRIP;
    std::uint32_t primitives = 0;
    std::uint32_t stride = 0;               // of the bound stream, or of the memory vertices
    IDirect3DVertexBuffer9* buffer = nullptr;  // bound on stream 0 when drawn
    bool fromMemory = false;
};

class RecordingContext : public GraphicsContext {
public:
    void SetVertexBuffer(std::uint32_t stream, const VertexBufferRef* buffer, std::uint32_t stride) override;
    void DrawPrimitive(D3DPRIMITIVETYPE type, std::uint32_t startVertex, std::uint32_t primitiveCount) override;
    void DrawPrimitiveUP(D3DPRIMITIVETYPE type, std::uint32_t primitiveCount, const void* vertexData,
                         std::uint32_t stride) override;

    std::vector<RecordedDraw> draws;

private:
    IDirect3DVertexBuffer9* boundBuffer_ = nullptr;
    std::uint32_t boundStride_ = 0;
};

class RecordingGraphics : public Graphics {
public:
    std::shared_ptr<IGraphicsContext>* GetContext() override;
    std::shared_ptr<IGraphicsContext> recording;
};

class GraphicsTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 32;
    static constexpr int kHeight = 32;

    void SetUp() override;
    void TearDown() override;

    RecordingContext& Context() const { return static_cast<RecordingContext&>(*graphics_->recording); }
    IDirect3DDevice9* Device() const;
    // A texture of width x height texels given row by row as 0xAARRGGBB, owned by the graphics object.
    TextureHandle MakeTexture(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& texels);
    // Clears to opaque black, runs draw inside a scene and reads the back buffer.
    template <typename Draw>
    Host::RgbaImage DrawFrame(Draw draw)
    {
        Context().BeginScene();
        Context().Clear(0xFF000000u);
        draw();
        Context().EndScene();
        return ReadBack();
    }
    Host::RgbaImage ReadBack();

    SDL_Window* window_ = nullptr;
    std::shared_ptr<RecordingGraphics> graphics_;
    Host::RgbaImage lastImage_;
};

// True when every channel of a and b (0xAARRGGBB) differs by at most tolerance.
bool ColorNear(std::uint32_t a, std::uint32_t b, int tolerance);

}  // namespace GX4::Testing
