/*
 * Runs image resources and render targets against a live backend device from BackendFixture,
 * inside a temporary working folder. Texture text is checked against locked texel bytes, and
 * picture files are written by the backend and loaded back by name. Render targets are painted,
 * read back and cleared by Update. LoseAndReset forces a device loss and resets the platform
 * device, so the tests can check which texture handles, clones and system-memory copies come back
 * after a reset and which stay released.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/d3d9/D3D9TestHooks.h"
#include "platform/graphics/D3D9Device.h"
#include "tests/zan/support/BackendFixture.h"
#include "zan/core/resource/ImageResource.h"
#include "zan/core/resource/RenderTarget.h"

namespace {

using Zan::TextureHandle;

// Builds a resource and hands it out through the shared handle that GetSelf returns. The handle is
// taken before ReleaseReference drops the reference held through the raw pointer, so callers reach
// the object only through the returned pointer.
template <class T>
std::shared_ptr<T> Make()
{
    auto* object = new T;
    std::shared_ptr<Zan::Resource> handle = object->GetSelf();
    Zan::ReleaseReference(object);
    return std::static_pointer_cast<T>(handle);
}

class ResourceDeviceTest : public Zan::Testing::BackendFixture {
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        previous_ = std::filesystem::current_path();
        // The folder name carries the process id, so test processes running side by side never
        // share a folder; the data subfolder is where picture files are saved and looked up.
        folder_ = std::filesystem::temp_directory_path() / ("zan-resource-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_ / "data");
        // From here on, relative paths such as data/title.png and out.bmp resolve inside the
        // temporary folder.
        std::filesystem::current_path(folder_);
    }
    void TearDown() override
    {
        // The old working directory is restored before the folder is removed, so the process is
        // never left inside a deleted directory.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
        BackendFixture::TearDown();
    }

    // Fills a render-target texture with one colour.
    void Paint(const TextureHandle& texture, D3DCOLOR color)
    {
        // Render target 0 is put back afterwards, so later drawing and clears go where they went
        // before.
        const TextureHandle previous = backend_->GetRenderTarget(0);
        backend_->SetRenderTarget(texture, 0);
        backend_->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0);
        backend_->SetRenderTarget(previous, 0);
    }

    void LoseAndReset()
    {
        // Drives the whole loss cycle; tests call it after setting up textures to see what the
        // reset restores.
        Host::D3D9TestHooks::ForceDeviceLoss(device_, 0);
        // The first poll finds the device ready to be reset.
        EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
        // Reset is reached through the platform device class, so a device of any other type fails
        // the assertion here.
        auto* platformDevice = dynamic_cast<GX4::D3D9Device*>(graphics_->GetDevice()->get());
        ASSERT_NE(platformDevice, nullptr);
        ::testing::internal::CaptureStdout();
        const bool reset = platformDevice->Reset();
        const std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(reset) << output;
    }

    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

TEST_F(ResourceDeviceTest, InlineImageTextOnTheDevice)
{
    Zan::TextureResourceInfo info;
    // The text is width, height, format number and encoded texels. A 1 by 1 texture locks with a
    // pitch of 4 bytes, and the expected bytes are listed below.
    ASSERT_TRUE(info.SetTextureData("1,1,21,AAD//w=="));
    ASSERT_TRUE(info.HoldsTexture());
    int pitch = 0;
    {
        const std::shared_ptr<void> bits = backend_->LockTextureRect(info.texture, 0, nullptr, D3DLOCK_READONLY, &pitch);
        ASSERT_TRUE(bits);
        EXPECT_EQ(pitch, 4);
        const auto* bytes = static_cast<const std::uint8_t*>(bits.get());
        EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 4), (std::vector<std::uint8_t>{0x00, 0x00, 0xFF, 0xFF}));
    }
    // The text read back equals the text set, so the texture round-trips through its text form.
    EXPECT_STREQ(info.GetTextureData(), "1,1,21,AAD//w==");
}

// A block-compressed level holds a row of blocks a pitch: its text carries that level, and text
// carrying more never writes past it.
TEST_F(ResourceDeviceTest, InlineImageTextOfABlockFormatCarriesItsLevel)
{
    constexpr int kSide = 16;
    // A 16 by 16 texture holds 4 x 4 blocks of 8 bytes each: 128 bytes.
    const std::size_t level = (kSide / 4) * (kSide / 4) * 8;  // DXT1: 8 bytes a 4 x 4 block
    Zan::TextureResourceInfo info;
    info.CreateTexture(kSide, kSide, D3DFMT_DXT1);
    ASSERT_TRUE(info.HoldsTexture());
    const std::string dumped = info.GetTextureData();
    const std::string prefix = "16,16," + std::to_string(static_cast<std::int32_t>(D3DFMT_DXT1)) + ",";
    ASSERT_EQ(dumped.rfind(prefix, 0), 0u) << dumped;
    // The encoded part carries every 3 bytes as 4 characters, rounded up: (128 + 2) / 3 * 4 = 172
    // characters.
    EXPECT_EQ(dumped.size() - prefix.size(), (level + 2) / 3 * 4);

    // Four times the level, as a text made from rows of texels would carry.
    const std::string oversized = prefix + std::string(level * 4 / 3 * 4, 'A');
    ASSERT_TRUE(info.SetTextureData(oversized.c_str()));
    EXPECT_EQ(std::string(info.GetTextureData()).size() - prefix.size(), (level + 2) / 3 * 4);
}

TEST_F(ResourceDeviceTest, PictureFileGivesItsSizeAndRectangle)
{
    // Every texel has the same colour, so only the size and rectangle are checked after loading.
    std::vector<std::uint32_t> texels(300 * 200, 0xFF336699u);
    const TextureHandle picture = MakeTexture(300, 200, texels);
    ASSERT_EQ(backend_->SaveTexture("data/title.png", picture, D3DXIFF_PNG), S_OK);
    auto image = Make<Zan::ImageResource>();
    image->stTextureName = "title.png";
    // The name is resolved under the base folder passed in, and the whole picture becomes the
    // source rectangle: 300 by 200 from the origin.
    ASSERT_TRUE(image->LoadTexture("data"));
    EXPECT_EQ(image->image_width, 300);
    EXPECT_EQ(image->image_height, 200);
    EXPECT_EQ(image->src_x, 0.0f);
    EXPECT_EQ(image->src_y, 0.0f);
    EXPECT_EQ(image->src_width, 300.0f);
    EXPECT_EQ(image->src_height, 200.0f);
    // The same through the empty base (the absolute path inside the game folder).
    auto absolute = Make<Zan::ImageResource>();
    // Backslash separators in the name are accepted when no base folder is given.
    absolute->stTextureName = "data\\title.png";
    EXPECT_TRUE(absolute->LoadTexture(nullptr));
    // Saved as the backend's bitmap.
    EXPECT_TRUE(image->SaveTexture("out.bmp", 0));
    EXPECT_TRUE(std::filesystem::exists("out.bmp"));
    // An empty file name makes the save fail.
    EXPECT_FALSE(image->SaveTexture("", 0));
}

TEST_F(ResourceDeviceTest, RenderTargetBufferClearsOnTheNextUpdate)
{
    auto target = Make<Zan::RenderTarget>();
    // Before any buffer is made, a fresh render target reports a 256 by 256 size and format 21.
    EXPECT_EQ(target->GetSourceName(), "@RenderTarget VRAM");
    EXPECT_EQ(target->image_width, 256);
    EXPECT_EQ(target->image_height, 256);
    EXPECT_EQ(target->Format(), 21);
    // CreateBuffer replaces the size, the source rectangle and the texture description with the
    // requested 640 by 480.
    ASSERT_TRUE(target->CreateBuffer(640, 480, 21));
    EXPECT_EQ(target->image_width, 640);
    EXPECT_EQ(target->image_height, 480);
    EXPECT_EQ(target->src_width, 640.0f);
    EXPECT_EQ(target->src_height, 480.0f);
    ASSERT_TRUE(target->texture);
    EXPECT_EQ(backend_->GetTextureDesc(target->texture).width, 640);
    EXPECT_EQ(target->texture.info.format, 21u);
    Paint(target->texture, 0xFFFF0000u);
    EXPECT_EQ(ReadBack(target->texture).At(5, 5), 0xFFFF0000u);
    // The first Update after CreateBuffer clears the whole texture to 0, the far corner texel
    // included.
    target->Update();
    const Host::RgbaImage cleared = ReadBack(target->texture);
    EXPECT_EQ(cleared.At(5, 5), 0u);
    EXPECT_EQ(cleared.At(639, 479), 0u);
    // Only once: what is drawn afterwards stays.
    Paint(target->texture, 0xFF00FF00u);
    target->Update();
    EXPECT_EQ(ReadBack(target->texture).At(5, 5), 0xFF00FF00u);
}

TEST_F(ResourceDeviceTest, ResetRefillsEveryHandleOfTheCell)
{
    auto target = Make<Zan::RenderTarget>();
    ASSERT_TRUE(target->CreateBuffer(64, 32, 21));
    target->Update();
    // A copy of the handle. Every handle of the same cell, the clone's included, must see the
    // texture that the reset creates.
    const TextureHandle layoutCopy = target->texture;
    std::shared_ptr<Zan::Resource> clone = target->Clone();
    Paint(target->texture, 0xFF0000FFu);
    // Blue is saved to system memory here, and the reset fills the new texture from this copy.
    ASSERT_TRUE(target->SaveToSystemMemory());
    // Drawn after the copy, so only the texture the reset lets go of holds it. (Its address tells
    // nothing: the new texture may be allocated where the old one was.)
    Paint(target->texture, 0xFFFFFFFFu);
    LoseAndReset();
    ASSERT_TRUE(layoutCopy);
    EXPECT_EQ(static_cast<Zan::RenderTarget*>(clone.get())->texture.Get(), layoutCopy.Get());
    EXPECT_EQ(target->texture.Get(), layoutCopy.Get());
    // Refilled from the system-memory copy until the next Update clears it.
    EXPECT_EQ(ReadBack(layoutCopy).At(10, 10), 0xFF0000FFu);
    // The Update after the reset clears again, so the restored contents last only until then.
    target->Update();
    EXPECT_EQ(ReadBack(layoutCopy).At(10, 10), 0u);
}

TEST_F(ResourceDeviceTest, ClonesOutliveTheirSourceAcrossResets)
{
    // Clone destroyed before its source.
    {
        auto target = Make<Zan::RenderTarget>();
        ASSERT_TRUE(target->CreateBuffer(16, 16, 21));
        // The clone is dropped at once, before the loss, so only the source is left to restore.
        target->Clone().reset();
        LoseAndReset();
        EXPECT_TRUE(target->texture);
    }
    // Source destroyed before its clone: the clone still gets its texture back.
    std::shared_ptr<Zan::Resource> clone;
    {
        auto target = Make<Zan::RenderTarget>();
        ASSERT_TRUE(target->CreateBuffer(16, 16, 21));
        // The source goes out of scope at the end of this block while its clone is kept.
        clone = target->Clone();
    }
    LoseAndReset();
    auto* survivor = static_cast<Zan::RenderTarget*>(clone.get());
    EXPECT_TRUE(survivor->texture);
    survivor->Update();
    // Update on the restored clone clears it, as it does for a fresh buffer.
    EXPECT_EQ(ReadBack(survivor->texture).At(1, 1), 0u);
    clone.reset();
    // A last reset with no holders left must still succeed.
    LoseAndReset();
}

TEST_F(ResourceDeviceTest, SecondBufferRetiresTheFirst)
{
    auto target = Make<Zan::RenderTarget>();
    ASSERT_TRUE(target->CreateBuffer(16, 16, 21));
    // Copied before the second CreateBuffer, to see what becomes of a holder of the retired
    // texture.
    const TextureHandle first = target->texture;
    ASSERT_TRUE(target->CreateBuffer(32, 8, 21));
    EXPECT_FALSE(first);  // released for every holder of the old cell
    LoseAndReset();
    EXPECT_FALSE(first);  // and not brought back
    ASSERT_TRUE(target->texture);
    // After the reset the target holds the second buffer's texture, 32 texels wide.
    EXPECT_EQ(backend_->GetTextureDesc(target->texture).width, 32);
}

TEST_F(ResourceDeviceTest, BackBufferSnapshotCopiesOnCapture)
{
    auto snap = Make<Zan::RenderTarget>();
    snap->stTextureName = "x.png";
    // Snap mode sizes the target to the back buffer, kWidth by kHeight, and clears the texture
    // name.
    ASSERT_TRUE(snap->PrepareBackbufferSnap());
    EXPECT_TRUE(snap->BackBufferMode());
    EXPECT_EQ(snap->image_width, kWidth);
    EXPECT_EQ(snap->image_height, kHeight);
    EXPECT_EQ(snap->stTextureName, "");
    snap->Update();
    // The back buffer is cleared to green, but the snapshot stays at 0 until a capture is asked
    // for.
    backend_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    snap->Update();  // no capture requested
    EXPECT_EQ(ReadBack(snap->texture).At(3, 3), 0u);
    // SetCapture makes the next Update copy the back buffer into the snapshot.
    snap->SetCapture();
    snap->Update();
    EXPECT_EQ(ReadBack(snap->texture).At(3, 3), 0xFF00FF00u);
}

}  // namespace
