#pragma once

// A hidden 1280 x 720 OpenGL window (headless under SDL_VIDEODRIVER=offscreen) with the
// platform graphics object and the layout library's backend on its device, installed as
// Zan::GraphicsInstance() for the test.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "host/d3d9/D3D9.h"
#include "host/d3d9/Screenshot.h"
#include "platform/graphics/IGraphics.h"
#include "zan/core/gx/zan_gx_common4.h"

namespace Zan::Testing {

class BackendFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;

    void SetUp() override;
    void TearDown() override;

    // A managed A8R8G8B8 texture of width x height texels given row by row as 0xAARRGGBB.
    TextureHandle MakeTexture(int width, int height, const std::vector<std::uint32_t>& texels);
    // The back buffer, or level 0 of a render-target texture; written to
    // <build>/test-output/<test>.png when the test fails.
    Host::RgbaImage ReadBack();
    Host::RgbaImage ReadBack(const TextureHandle& texture);

    SDL_Window* window_ = nullptr;
    std::shared_ptr<GX4::IGraphics> graphics_;
    IDirect3DDevice9* device_ = nullptr;
    std::unique_ptr<CZanDX_GXCommon> backend_;
    Host::RgbaImage lastImage_;
};

}  // namespace Zan::Testing
