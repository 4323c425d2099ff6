/*
 * Runs a loader thread and the test's own rendering thread against one device. The loader makes
 * 150 managed 2 x 2 textures, each a solid colour that encodes its number, plus a throwaway
 * dynamic vertex buffer for each. It hands each texture over through a mutex-guarded queue. The
 * rendering thread takes them in order, changes states, draws with each and releases it. The test
 * then checks that every texture was drawn and that the final frame shows the last one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "DeviceFixture.h"

namespace Host::Testing {
namespace {

class DeviceThreadsTest : public DeviceFixture {};

// The device's thread rules as the program follows them: a loader thread makes, fills and lets go
// of textures and buffers while the rendering thread, the only one that sets states (which take
// no lock), draws with the textures it is handed, one change after another.
TEST_F(DeviceThreadsTest, ALoaderMakesResourcesWhileTheRenderingThreadSetsStatesAndDraws)
{
    // Texture i is filled with 0xFF000000 | (i + 1), so the numbers must fit in the low byte: 150
    // is 0x96.
    constexpr int kTextures = 150;
    std::mutex handOver;
    std::vector<IDirect3DTexture9*> handed;
    std::atomic<bool> loaded{false};
    // Captures by reference; the loop below reads handed, loaded and the device alongside this
    // thread.
    std::thread loader([&] {
        for (int i = 0; i < kTextures; ++i) {
            IDirect3DTexture9* texture = nullptr;
            ASSERT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
            D3DLOCKED_RECT locked{};
            ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
            // For example, i = 0 gives 0xFF000001 and i = 149 gives 0xFF000096.
            const std::uint32_t color = 0xFF000000u | static_cast<std::uint32_t>(i + 1);
            for (int y = 0; y < 2; ++y) {
                std::fill_n(reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch),
                            2, color);
            }
            texture->UnlockRect(0);
            // The buffer is made, locked with DISCARD, filled and released in place; it only adds
            // buffer traffic alongside the drawing.
            IDirect3DVertexBuffer9* buffer = nullptr;
            ASSERT_EQ(device_->CreateVertexBuffer(256, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &buffer, nullptr), D3D_OK);
            void* bytes = nullptr;
            ASSERT_EQ(buffer->Lock(0, 0, &bytes, D3DLOCK_DISCARD), D3D_OK);
            std::fill_n(static_cast<std::uint8_t*>(bytes), 256, static_cast<std::uint8_t>(i));
            buffer->Unlock();
            buffer->Release();
            // Ownership of the texture passes to the rendering thread here, and that thread
            // releases it.
            std::lock_guard lock(handOver);
            handed.push_back(texture);
        }
        // Set after the last push, so once loaded is seen, every texture is already queued.
        loaded = true;
    });
    int drawn = 0;
    std::uint32_t lastColor = 0;
    // Keeps going until the loader has finished and all 150 textures have been drawn.
    while (!loaded || drawn < kTextures) {
        IDirect3DTexture9* texture = nullptr;
        {
            std::lock_guard lock(handOver);
            // Taking from the front keeps the order the loader made them in, so the drawn-th
            // texture taken is the one made with i = drawn.
            if (!handed.empty()) {
                texture = handed.front();
                handed.erase(handed.begin());
            }
        }
        // The states change on every pass, handed texture or not.
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, drawn % 2);
        device_->SetSamplerState(0, D3DSAMP_MAGFILTER, drawn % 3 == 0 ? D3DTEXF_POINT : D3DTEXF_LINEAR);
        // Binding null in a pass that got no texture leaves the untextured draw below unaffected
        // by the previous texture.
        device_->SetTexture(0, texture);
        if (texture) {
            // The texture is one solid opaque colour, so blending and either filter leave the
            // full-screen quad that colour.
            DrawTexturedRect(0, 0, kWidth, kHeight, 0, 0, 1, 1);
            // Equals the colour the loader gave this texture, since drawn matches its i.
            lastColor = 0xFF000000u | static_cast<std::uint32_t>(drawn + 1);
            ++drawn;
        } else {
            // With no texture to draw, the pass still draws a 1 x 1 white rectangle in the corner
            // and yields, so states and draws keep flowing while the loader works.
            DrawRect(0, 0, 1, 1, 0xFFFFFFFFu);
            std::this_thread::yield();
        }
        // Unbound before the release, so the device isn't left bound to a texture that has been
        // let go.
        device_->SetTexture(0, nullptr);
        if (texture) {
            texture->Release();
        }
        bool waiting = false;
        {
            std::lock_guard lock(handOver);
            waiting = !handed.empty();
        }
        if (loaded && !waiting && drawn < kTextures) {
            break;  // a texture that failed to load: the loader's assertion says so
        }
    }
    loader.join();
    EXPECT_EQ(drawn, kTextures);
    const RgbaImage image = ReadBack();
    // (8, 8) lies away from the 1 x 1 corner draws, so it shows the last full-screen draw,
    // 0xFF000096 when all 150 arrived.
    EXPECT_EQ(image.At(8, 8), lastColor);
}

}  // namespace
}  // namespace Host::Testing
