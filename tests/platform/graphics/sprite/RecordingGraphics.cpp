#include "RecordingGraphics.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/graphics/ComResource.h"
#include "platform/graphics/ID3D9Device.h"
#include "platform/graphics/TextureResource.h"

namespace GX4::Testing {

bool ColorNear(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int difference = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(difference) > tolerance)
            return false;
    }
    return true;
}

void RecordingContext::SetVertexBuffer(std::uint32_t stream, const VertexBufferRef* buffer, std::uint32_t stride)
{
    if (stream == 0) {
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
    draws.push_back(RecordedDraw{type, primitiveCount, stride, boundBuffer_, true});
    GraphicsContext::DrawPrimitiveUP(type, primitiveCount, vertexData, stride);
}

std::shared_ptr<IGraphicsContext>* RecordingGraphics::GetContext()
{
    return recording ? &recording : Graphics::GetContext();
}

void GraphicsTest::SetUp()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("sprite test", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    graphics_ = std::make_shared<RecordingGraphics>();
    ASSERT_TRUE(graphics_->Create(reinterpret_cast<HWND>(window_), kWidth, kHeight, false));
    auto context = std::make_shared<RecordingContext>();
    context->Initialize(*graphics_);
    graphics_->recording = context;
    Context().ResetRenderState();
    Context().SetCulling(D3DCULL_NONE);
    Context().SetZTest(false);
    Context().SetAlphaBlend(false);
}

void GraphicsTest::TearDown()
{
    if (HasFailure() && lastImage_.width > 0) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::filesystem::path folder = std::filesystem::path(VIREO_BINARY_DIR) / "test-output";
        std::filesystem::create_directories(folder);
        Host::WritePng((folder / (std::string(info->test_suite_name()) + "." + info->name() + ".png")).string(),
                       lastImage_);
    }
    if (graphics_) {
        graphics_->recording.reset();
        graphics_->Release();
        graphics_.reset();
    }
    if (window_)
        SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

IDirect3DDevice9* GraphicsTest::Device() const
{
    return (*graphics_->GetDevice())->GetDevice();
}

TextureHandle GraphicsTest::MakeTexture(std::uint32_t width, std::uint32_t height,
                                        const std::vector<std::uint32_t>& texels)
{
    TextureHandle texture = graphics_->CreateTexture(width, height, D3DFMT_A8R8G8B8);
    IDirect3DTexture9* d3dTexture = texture.resource->Get();
    EXPECT_NE(d3dTexture, nullptr);
    D3DLOCKED_RECT locked{};
    if (!d3dTexture || FAILED(d3dTexture->LockRect(0, &locked, nullptr, 0)))
        return texture;
    for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[y * width], width * 4);
    d3dTexture->UnlockRect(0);
    return texture;
}

Host::RgbaImage GraphicsTest::ReadBack()
{
    lastImage_ = Host::RgbaImage{};
    EXPECT_TRUE(Host::ReadBackBuffer(Device(), lastImage_));
    return lastImage_;
}

}  // namespace GX4::Testing
