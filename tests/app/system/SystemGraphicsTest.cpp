/*
 * Runs the real graphics object on a hidden 64x48 window, which each test creates fresh. The test
 * checks that a System takes its built-in effect, its work textures and its context from the
 * graphics object it is given. After Release, the System no longer holds that graphics object.
 */
#include "app/system/System.h"

#include "host/d3d9/D3D9.h"
#include "host/window/Messages.h"
#include "host/window/Window.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/TextureResource.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A hidden window with the real graphics object on it (headless without a display).
class SystemGraphicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The third argument is 0, so a driver already set in the environment is kept.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        WNDCLASSEXA windowClass;
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "system-graphics-test";
        ASSERT_TRUE(RegisterClassExA(&windowClass));
        window_ = CreateWindowExA("system-graphics-test", "test", 64, 48);
        ASSERT_NE(window_, nullptr);
        graphics_ = GX4::CreateGraphics();
        ASSERT_TRUE(graphics_->Create(window_, 64, 48, false));
    }

    void TearDown() override
    {
        // The graphics object was created on the window, so it is dropped before the window is
        // released.
        graphics_.reset();
        Host::ReleaseWindow(window_);
    }

    HWND window_ = nullptr;
    std::shared_ptr<GX4::IGraphics> graphics_;
};

TEST_F(SystemGraphicsTest, BuiltInEffectAndWorkTexturesComeFromTheGraphicsObject)
{
    auto system = Orrery::System::Create();
    system->SetGraphics(graphics_);
    EXPECT_NE(*system->GetEffect(0), nullptr);
    // Work texture 0 is expected to be 256 square and work texture 1 to be 512 square, both in
    // A8R8G8B8.
    const UINT sizes[] = {256, 512};
    for (int index : {0, 1}) {
        const GX4::TextureHandle& texture = *system->GetWorkTexture(index);
        ASSERT_TRUE(texture.resource && texture.resource->Get()) << index;
        D3DSURFACE_DESC description{};
        ASSERT_EQ(texture.resource->Get()->GetLevelDesc(0, &description), S_OK);
        EXPECT_EQ(description.Width, sizes[index]);
        EXPECT_EQ(description.Height, sizes[index]);
        EXPECT_EQ(description.Format, D3DFMT_A8R8G8B8);
    }
    EXPECT_EQ(system->GetGraphicsContext(), graphics_->GetContext());

    system->Release();
    // Release drops the System's hold on the graphics object, leaving its holder empty.
    EXPECT_EQ(*system->GetGraphics(), nullptr);
}

}  // namespace
