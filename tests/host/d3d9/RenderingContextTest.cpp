/*
 * Checks how the device shares its rendering context between threads. A thread that presents
 * frames keeps the context, and a call from another thread waits until the keeper's next device
 * call hands the context over; the keeper takes it back on its next call after that. A keeper
 * thread that exits, or one that calls LetGoOfRenderingContext, leaves the context free, so
 * another thread's call goes ahead without waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "DeviceFixture.h"
#include "host/d3d9/RenderingContext.h"
#include "tests/support/MachinePace.h"

namespace Host::Testing {
namespace {

// The thread that presents frame after frame keeps the GL context; other threads still draw.
class RenderingContextTest : public DeviceFixture {
protected:
    void Frame(D3DCOLOR color)
    {
        EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0), D3D_OK);
        EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    // Another thread draws a rectangle into the back buffer and reads it back.
    std::thread Visitor(std::atomic<bool>& done, HRESULT& drawn, std::uint32_t& seen)
    {
        // done is set last, so once the waiting thread sees it, drawn and seen have been written;
        // seen is the pixel at (2, 2) after the blue clear.
        return std::thread([this, &done, &drawn, &seen] {
            drawn = device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
            RgbaImage image;
            if (ReadBackBuffer(device_, image)) seen = image.At(2, 2);
            done = true;
        });
    }
};

TEST_F(RenderingContextTest, AThreadDrawsBetweenTheFramesOfOneThatKeepsTheContext)
{
    // Three presented frames make this thread the keeper.
    for (int i = 0; i < 3; ++i) Frame(0xFFFF0000u);
    std::atomic<bool> done{false};
    HRESULT drawn = E_FAIL;
    std::uint32_t seen = 0;
    std::thread visitor = Visitor(done, drawn, seen);
    const auto start = std::chrono::steady_clock::now();
    // The visitor's calls wait for the next call of the thread that keeps the context.
    while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        EXPECT_EQ(device_->SetRenderState(D3DRS_ZENABLE, FALSE), D3D_OK);
        DrawRect(8, 8, 12, 12, 0xFF00FF00u);
        // Each call here gives the waiting visitor its turn, and the ten-second bound ends the
        // loop if that never happens.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    visitor.join();
    EXPECT_EQ(drawn, D3D_OK);
    EXPECT_EQ(seen, 0xFF0000FFu);
    // The keeper takes the context back.
    DrawRect(0, 0, 4, 4, 0xFFFFFFFFu);
    const RgbaImage image = ReadBack();
    EXPECT_EQ(image.At(1, 1), 0xFFFFFFFFu);
    // (5, 5) lies outside both rectangles, so it still shows the visitor's blue clear in the
    // shared back buffer.
    EXPECT_EQ(image.At(5, 5), 0xFF0000FFu);
}

TEST_F(RenderingContextTest, AThreadThatEndsWithTheContextLetsGoOfIt)
{
    std::thread presenter([this] {
        for (int i = 0; i < 3; ++i) Frame(0xFF00FF00u);
    });
    presenter.join();
    TestSupport::PacedLimit paced;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    // The presenter has ended, so this Clear must not wait for it; the bound comes from
    // PacedLimit, given zero and one second.
    EXPECT_LT(std::chrono::steady_clock::now() - start, paced.Limit(std::chrono::seconds(0), std::chrono::seconds(1)));
    EXPECT_EQ(ReadBack().At(3, 3), 0xFF0000FFu);
}

TEST_F(RenderingContextTest, AKeeperThatLetsGoBeforeWaitingLeavesTheContextToOthers)
{
    for (int i = 0; i < 3; ++i) Frame(0xFFFF0000u);
    LetGoOfRenderingContext(device_);
    std::atomic<bool> done{false};
    HRESULT drawn = E_FAIL;
    std::uint32_t seen = 0;
    TestSupport::PacedLimit paced;
    const auto start = std::chrono::steady_clock::now();
    // The visitor gets the context here without this thread making any call to hand it over.
    Visitor(done, drawn, seen).join();  // this thread draws nothing meanwhile
    EXPECT_LT(std::chrono::steady_clock::now() - start, paced.Limit(std::chrono::seconds(0), std::chrono::seconds(1)));
    EXPECT_EQ(drawn, D3D_OK);
    EXPECT_EQ(seen, 0xFF0000FFu);
}

}  // namespace
}  // namespace Host::Testing
