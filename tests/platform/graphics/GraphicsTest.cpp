/*
 * Tests the graphics object's lifetime, resource creation, screen mode changes and device-loss
 * recovery on the fixture's hidden window. D3D9TestHooks make device creation fail or make the
 * device report loss. The display settings and desktop mode are replaced with test values.
 * TearDown clears those replacements after the base TearDown so they do not carry over into later
 * tests.
 */
#include "GraphicsFixture.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "host/d3d9/D3D9TestHooks.h"
#include "host/d3d9/DeviceWindow.h"
#include "host/os/DisplayModes.h"
#include "host/window/WindowThreadCall.h"
#include "platform/graphics/ComResource.h"
#include "platform/graphics/ID3D9Device.h"
#include "platform/graphics/TextureResource.h"

namespace GX4::Testing {
namespace {

class GraphicsTest : public GraphicsFixture {
protected:
    void TearDown() override
    {
        GraphicsFixture::TearDown();
        Host::SetDisplaySettingsForTesting(std::nullopt);
        Host::SetDesktopDisplayModeForTesting(std::nullopt);
    }
};

TEST_F(GraphicsTest, CreateMakesTheDeviceTheFactoryAndTheContext)
{
    EXPECT_NE(*graphics_->GetDevice(), nullptr);
    EXPECT_NE(*graphics_->GetResource(), nullptr);
    ASSERT_NE(*graphics_->GetContext(), nullptr);
    EXPECT_NE(*Context().GetEffect(), nullptr);
    // GetShared hands back the same object the fixture holds.
    EXPECT_EQ(graphics_->GetShared(), graphics_);
    std::int32_t width = 0;
    std::int32_t height = 0;
    graphics_->GetScreenSize(&width, &height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);

    // After Release the device, factory and context are all empty; the fixture's TearDown later
    // calls Release on this same object again.
    graphics_->Release();
    EXPECT_EQ(*graphics_->GetDevice(), nullptr);
    EXPECT_EQ(*graphics_->GetResource(), nullptr);
    EXPECT_EQ(*graphics_->GetContext(), nullptr);
}

TEST_F(GraphicsTest, AFailedCreateLeavesEveryMemberEmpty)
{
    std::shared_ptr<IGraphics> failing = CreateGraphics();
    // The next three device creations fail, which is enough for Create to return false; the count
    // is reset to 0 right after, so later device creation is unaffected.
    Host::D3D9TestHooks::FailNextCreateDevices(3);
    EXPECT_FALSE(failing->Create(Window(), kWidth, kHeight, false));
    Host::D3D9TestHooks::FailNextCreateDevices(0);
    EXPECT_EQ(*failing->GetDevice(), nullptr);
    EXPECT_EQ(*failing->GetResource(), nullptr);
    EXPECT_EQ(*failing->GetContext(), nullptr);
}

TEST_F(GraphicsTest, CreateFromDeviceDrawsOnTheGivenDevice)
{
    std::shared_ptr<IGraphics> adopted = CreateGraphics();
    // Adopts the fixture's device, so two graphics objects draw on one device.
    ASSERT_TRUE(adopted->CreateFromDevice(Device()));
    EXPECT_EQ((*adopted->GetDevice())->GetDevice(), Device());
    ASSERT_NE(*adopted->GetContext(), nullptr);
    EXPECT_NE(*(*adopted->GetContext())->GetEffect(), nullptr);
    (*adopted->GetContext())->Clear(0xFF0000FFu);
    // The clear through the adopted context shows in the fixture's back buffer as opaque blue.
    EXPECT_EQ(ReadBack().At(0, 0), 0xFF0000FFu);
    adopted->Release();
}

TEST_F(GraphicsTest, TexturesCarryTheGraphicsObject)
{
    TextureHandle texture = graphics_->CreateTexture(4, 4, D3DFMT_A8R8G8B8);
    EXPECT_NE(texture.resource->Get(), nullptr);
    EXPECT_EQ(texture.graphics, graphics_);
    TextureHandle target = graphics_->CreateRenderTexture(4, 4, D3DFMT_A8R8G8B8);
    EXPECT_NE(target.resource->Get(), nullptr);
    EXPECT_EQ(target.graphics, graphics_);
}

TEST_F(GraphicsTest, IndexBuffersHaveTheWidthAskedFor)
{
    struct Case {
        std::uint32_t bits;
        D3DFORMAT format;
    };
    // 16 bits give 16-bit indices and 32 bits give 32-bit indices; both buffers are placed in the
    // managed pool.
    for (const Case& c : {Case{16, D3DFMT_INDEX16}, Case{32, D3DFMT_INDEX32}}) {
        auto buffer = graphics_->CreateIndexBuffer(96, c.bits);
        ASSERT_NE(buffer->Get(), nullptr);
        D3DINDEXBUFFER_DESC desc{};
        buffer->Get()->GetDesc(&desc);
        EXPECT_EQ(desc.Format, c.format) << c.bits << " bits";
        EXPECT_EQ(desc.Size, 96u);
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    }
    auto vertices = graphics_->CreateVertexBuffer(60);
    ASSERT_NE(vertices->Get(), nullptr);
    D3DVERTEXBUFFER_DESC desc{};
    vertices->Get()->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 60u);
}

TEST_F(GraphicsTest, FullScreenWithoutAMatchingModeFailsAndStaysInTheWindow)
{
    // Nor a desktop the picture fits in.
    Host::SetDisplaySettingsForTesting(std::vector<Host::DisplaySetting>{{kWidth, kHeight, 75, 32}});
    // The only listed mode is 64 x 48 at 75 Hz, and the desktop is one pixel narrower than the
    // picture, so neither full-screen route is available.
    Host::SetDesktopDisplayModeForTesting(Host::DisplayMode{kWidth - 1, kHeight, 32, 75});
    EXPECT_FALSE(graphics_->SetScreenMode(true, false));
    EXPECT_FALSE(graphics_->IsFullScreen());
    // Toggling from the window fails the same way and leaves the window mode and the 64-pixel back
    // buffer as they were.
    EXPECT_FALSE(graphics_->ToggleScreenMode());
    EXPECT_FALSE(graphics_->IsFullScreen());
    std::int32_t width = 0;
    graphics_->GetBackBufferSize(&width, nullptr);
    EXPECT_EQ(width, kWidth);
}

TEST_F(GraphicsTest, ToggleScreenModeGoesToFullScreenAndBack)
{
    // A mode matching the 64 x 48 picture exists, so both toggles reset the device successfully.
    Host::SetDisplaySettingsForTesting(std::vector<Host::DisplaySetting>{{kWidth, kHeight, 60, 32}});
    ASSERT_TRUE(graphics_->ToggleScreenMode());
    EXPECT_TRUE(graphics_->IsFullScreen());
    ASSERT_TRUE(graphics_->ToggleScreenMode());
    EXPECT_FALSE(graphics_->IsFullScreen());
    // The context still draws after both resets.
    Context().Clear(0xFF00FF00u);
    EXPECT_EQ(ReadBack().At(1, 1), 0xFF00FF00u);
}

// A full-screen mode wider than the picture: the frame code's black bars land at the edges
// of the wider back buffer, the picture between them stays.
TEST_F(GraphicsTest, LetterboxBarsFillTheSidesOfAWiderFullScreenMode)
{
    constexpr std::int32_t kPictureWidth = 1280;
    constexpr std::int32_t kPictureHeight = 720;
    constexpr std::int32_t kDisplayWidth = 1600;
    Host::SetDisplaySettingsForTesting(
        std::vector<Host::DisplaySetting>{{1280, 720, 60, 32}, {kDisplayWidth, kPictureHeight, 60, 32}});
    // The screen size is set to the wider listed mode before switching, which gives a 1600 x 720
    // back buffer.
    graphics_->SetScreenSize(kDisplayWidth, kPictureHeight);
    ASSERT_TRUE(graphics_->SetScreenMode(true, false));
    std::int32_t width = 0;
    std::int32_t height = 0;
    graphics_->GetBackBufferSize(&width, &height);
    ASSERT_EQ(width, kDisplayWidth);
    ASSERT_EQ(height, kPictureHeight);

    ASSERT_TRUE(Context().BeginScene());
    Context().Clear(0xFFFFFFFFu);
    // (1600 − 1280) × 0.5 = 160, so the bars cover x 0..160 and x 1440..1600, leaving the 1280
    // pixels between them white.
    const float bar = static_cast<float>(kDisplayWidth - kPictureWidth) * 0.5f;
    Context().SetBlend(1);
    Context().DrawRect(0, 0, bar, static_cast<float>(height), 0xFF000000u, true);
    Context().DrawRect(static_cast<float>(width) - bar, 0, static_cast<float>(width), static_cast<float>(height),
                       0xFF000000u, true);
    Context().EndScene();
    const Host::RgbaImage image = ReadBack();
    ASSERT_EQ(image.width, static_cast<UINT>(kDisplayWidth));
    // Pixels 159 and 160, and 1439 and 1440, sit on either side of each bar edge.
    ExpectPixels(image, {{0, 0, 0xFF000000u},
                         {159, 360, 0xFF000000u},
                         {160, 360, 0xFFFFFFFFu},
                         {1439, 719, 0xFFFFFFFFu},
                         {1440, 0, 0xFF000000u},
                         {1599, 719, 0xFF000000u}});
}

// The game thread presents under the render lock; a failed present resets the device on the
// window's thread, which only pumps (a toggle request is carried out by the game thread after
// its frame), so neither waits for the other.
TEST_F(GraphicsTest, AFailedPresentUnderTheRenderLockIsResetByThePumpingWindowThread)
{
    Host::SetDisplaySettingsForTesting(std::vector<Host::DisplaySetting>{{kWidth, kHeight, 60, 32}});
    // The test's own thread plays the window thread; the restore callback records the thread on
    // which the device loss is handled.
    const std::thread::id windowThread = std::this_thread::get_id();
    std::thread::id lostThread;
    auto callback = graphics_->CreateRestoreCallback([&] { lostThread = std::this_thread::get_id(); }, nullptr);
    std::mutex renderMutex;
    std::atomic<bool> toggleRequested{false};
    std::atomic<bool> done{false};
    // Plain flags written by the game thread and read only after join, which orders the accesses.
    // presented starts true, so the check below fails unless Present really ran and returned
    // false.
    bool presented = true;
    bool toggled = false;
    // Forces the device into a lost state through the test hook.
    Host::D3D9TestHooks::ForceDeviceLoss(Device(), 3);
    // Marks this thread as pumping, so window-thread calls are served by the event loop below
    // instead of being waited on.
    Host::SetWindowThreadPumping(true);
    std::thread game([&] {
        {
            std::lock_guard render(renderMutex);
            if (Context().BeginScene()) {
                Context().EndScene();
                presented = Context().Present(0);
            }
        }
        // Waits outside the lock for the posted request, as the window thread leaves it to the
        // game thread.
        while (!toggleRequested) {
            std::this_thread::yield();
        }
        // The toggle also runs under the render lock, after the frame.
        std::lock_guard render(renderMutex);
        toggled = graphics_->ToggleScreenMode();
        done = true;
    });
    // The window thread: an Alt+Enter only posts the request, then pumping goes on.
    toggleRequested = true;
    // Pumps events until the game thread finishes, dispatching each event to the window-thread
    // call handler and pausing 1 ms per round.
    while (!done) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            Host::DispatchWindowThreadCall(event);
        }
        SDL_Delay(1);
    }
    game.join();
    Host::SetWindowThreadPumping(false);
    EXPECT_FALSE(presented);
    EXPECT_TRUE(toggled);
    // The toggle from the window reaches full screen through the listed 64 x 48 mode, and the loss
    // was handled on this thread.
    EXPECT_TRUE(graphics_->IsFullScreen());
    EXPECT_EQ(lostThread, windowThread);
}

}  // namespace
}  // namespace GX4::Testing
