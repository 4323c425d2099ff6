/*
 * Wraps the real graphics context so that each draw still happens but is also logged.
 * SetVertexBuffer notes what stream 0 holds; each draw call then appends a RecordedDraw with that
 * buffer and the stride before forwarding to GraphicsContext. RecordingGraphics hands out the
 * recording context once its recording member is set. The fixture's SetUp swaps in such a graphics
 * object on the same window and resets the render state.
 */
#include "RecordingGraphics.h"

#include "platform/graphics/ComResource.h"

namespace GX4::Testing {

void RecordingContext::SetVertexBuffer(std::uint32_t stream, const VertexBufferRef* buffer, std::uint32_t stride)
{
    if (stream == 0) {
        // Only stream 0 is tracked. A null reference, or a reference holding no buffer, is
        // recorded as nullptr.
        boundBuffer_ = buffer && *buffer ? (*buffer)->Get() : nullptr;
        boundStride_ = stride;
    }
    GraphicsContext::SetVertexBuffer(stream, buffer, stride);
}

void RecordingContext::DrawPrimitive(D3DPRIMITIVETYPE type, std::uint32_t startVertex, std::uint32_t primitiveCount)
{
    draws.push_back(RecordedDraw{type, primitiveCount, boundStride_, boundBuffer_, false});
    GraphicsContext::DrawPrimitive(type, startVertex, primitiveCount);
}

void RecordingContext::DrawPrimitiveUP(D3DPRIMITIVETYPE type, std::uint32_t primitiveCount, const void* vertexData,
                                       std::uint32_t stride)
{
    // Memory draws log the stride passed with their vertices, plus whatever buffer stream 0 last
    // held.
    draws.push_back(RecordedDraw{type, primitiveCount, stride, boundBuffer_, true});
    GraphicsContext::DrawPrimitiveUP(type, primitiveCount, vertexData, stride);
}

std::shared_ptr<IGraphicsContext>* RecordingGraphics::GetContext()
{
    // Until recording is assigned, the base class's own context is returned.
    return recording ? &recording : Graphics::GetContext();
}

void RecordingGraphics::Release()
{
    recording.reset();
    Graphics::Release();
}

void RecordingGraphicsTest::SetUp()
{
    GraphicsFixture::SetUp();
    if (HasFatalFailure())
        return;
    // The same window, now with a graphics object whose context records.
    graphics_->Release();
    auto graphics = std::make_shared<RecordingGraphics>();
    graphics_ = graphics;
    ASSERT_TRUE(graphics->Create(Window(), kWidth, kHeight, false));
    auto context = std::make_shared<RecordingContext>();
    context->Initialize(*graphics);
    // Assigned only after Initialize, so Context() returns the recording context from here on. The
    // state below gives each test no culling, no depth test and no blending.
    graphics->recording = context;
    Context().ResetRenderState();
    Context().SetCulling(D3DCULL_NONE);
    Context().SetZTest(false);
    Context().SetAlphaBlend(false);
}

}  // namespace GX4::Testing
