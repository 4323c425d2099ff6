#pragma once

// The graphics fixture with a graphics object whose context draws for real and also records
// the draws it was asked for.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/factory/Graphics.h"
#include "platform/graphics/GraphicsContext.h"
#include "tests/platform/graphics/GraphicsFixture.h"

namespace GX4::Testing {

struct RecordedDraw {
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLESTRIP;
    std::uint32_t primitives = 0;
    std::uint32_t stride = 0;                  // of the bound stream, or of the memory vertices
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

// Hands out the recording context in place of its own.
class RecordingGraphics : public Graphics {
public:
    std::shared_ptr<IGraphicsContext>* GetContext() override;
    void Release() override;

    std::shared_ptr<IGraphicsContext> recording;
};

class RecordingGraphicsTest : public GraphicsFixture {
protected:
    void SetUp() override;

    RecordingContext& Recording() const { return static_cast<RecordingContext&>(Context()); }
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
};

}  // namespace GX4::Testing
