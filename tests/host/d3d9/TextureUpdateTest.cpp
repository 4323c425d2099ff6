#include "tests/host/d3d9/DeviceFixture.h"

#include <algorithm>
#include <cstdint>

namespace Host::Testing {
namespace {

class TextureUpdateTest : public DeviceFixture {
protected:
    IDirect3DTexture9* Make(D3DPOOL pool)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, pool, &texture, nullptr), D3D_OK);
        return texture;
    }

    // Fills the system-memory texture with colour and copies it into destination.
    void Update(IDirect3DTexture9* system, IDirect3DTexture9* destination, std::uint32_t colour)
    {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(system->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < 4; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch);
            std::fill(row, row + 4, colour);
        }
        ASSERT_EQ(system->UnlockRect(0), D3D_OK);
        ASSERT_EQ(device_->UpdateTexture(system, destination), D3D_OK);
    }

    void Draw(IDirect3DTexture9* texture, float left, float right)
    {
        device_->SetTexture(0, texture);
        DrawTexturedRect(left, 0, right, 16, 0, 0, 1, 1);
        device_->SetTexture(0, nullptr);
    }
};

// A texture updated again after its first use goes up into itself, not into the texture another
// unit left bound (glyph pages of two text layouts once showed each other's glyphs this way).
TEST_F(TextureUpdateTest, ASecondUpdateReachesItsOwnTextureOnly)
{
    IDirect3DTexture9* system = Make(D3DPOOL_SYSTEMMEM);
    IDirect3DTexture9* left = Make(D3DPOOL_DEFAULT);
    IDirect3DTexture9* right = Make(D3DPOOL_DEFAULT);
    ASSERT_TRUE(system && left && right);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    Update(system, left, 0xFFFF0000u);
    Draw(left, 0, 8);
    Update(system, right, 0xFF00FF00u);
    Draw(right, 8, 16);
    for (int round = 0; round < 2; ++round) {
        const std::uint32_t colour = round == 0 ? 0xFF0000FFu : 0xFFFFFF00u;
        Update(system, right, colour);
        Draw(left, 0, 8);
        Draw(right, 8, 16);
        const RgbaImage image = ReadBack();
        EXPECT_EQ(image.At(3, 8), 0xFFFF0000u) << round;
        EXPECT_EQ(image.At(12, 8), colour) << round;
    }
    system->Release();
    left->Release();
    right->Release();
}

}  // namespace
}  // namespace Host::Testing
