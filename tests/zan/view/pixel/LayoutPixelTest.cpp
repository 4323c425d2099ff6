// Layouts drawn on llvmpipe: a rotated, tinted sprite layer and a script-filled mesh.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "tests/zan/support/BackendFixture.h"
#include "zan/core/resource/ImageResource.h"
#include "zan/core/resource/TextureResourceInfo.h"
#include "zan/view/IFSMeshLayout.h"
#include "zan/view/chip/ChipResource.h"
#include "zan/view/chip/Map2DLayout.h"
#include "zan/view/SpriteLayout.h"
#include "zan/core/document/Layer.h"

namespace Zan::Testing {
namespace {

// Compares all four 8-bit channels, each within the tolerance. For example, 0x7F against an
// expected 0x80 passes at the default of 3.
bool Near(std::uint32_t actual, std::uint32_t expected, int tolerance = 3)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance)
            return false;
    }
    return true;
}

class LayoutPixelTest : public BackendFixture {
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        // A fatal failure in the backend's setup leaves no layer, which TearDown checks before
        // releasing one.
        if (HasFatalFailure())
            return;
        layer_ = Layer::CreateShared();
    }
    void TearDown() override
    {
        if (layer_)
            layer_->ReleaseSelf();
        BackendFixture::TearDown();
    }

    // An opaque white image of width x height given to the layer.
    void GiveImage(int width, int height)
    {
        // The image is handed to the layer through GetSelf before the reference from new is
        // released.
        auto* image = new ImageResource();
        // Every texel is opaque white, so the drawn colour comes from the layout's own colours
        // alone.
        image->texture = MakeTexture(width, height, std::vector<std::uint32_t>(width * height, 0xFFFFFFFFu));
        image->src_width = static_cast<float>(width);
        image->src_height = static_cast<float>(height);
        layer_->SetResource(image->GetSelf());
        ReleaseReference(image);
    }

    // Counts the pixels of the list that differ from their expected colours (reporting a few).
    int Wrong(const Host::RgbaImage& image, const std::vector<std::pair<std::pair<int, int>, std::uint32_t>>& points)
    {
        int wrong = 0;
        for (const auto& [at, expected] : points) {
            const std::uint32_t actual = image.At(at.first, at.second);
            // The test ++wrong < 6 reports only the first five mismatches, while the count keeps
            // growing.
            if (!Near(actual, expected) && ++wrong < 6)
                ADD_FAILURE() << "at " << at.first << ", " << at.second << ": " << std::hex << actual << " not "
                              << expected;
        }
        return wrong;
    }

    std::shared_ptr<Layer> layer_;
};

TEST_F(LayoutPixelTest, ARotatedTintedSpriteLayerTurnsAboutItsCentreAtTheLayerPosition)
{
    // A 64 x 16 picture at (200, 100), turned a quarter about its centre (232, 108): it covers
    // x 224..239 and y 76..139. Red tint; the right half of the screen draws it at half opacity.
    GiveImage(64, 16);
    layer_->dst_x = 200;
    layer_->dst_y = 100;
    auto layout = std::make_shared<SpriteLayout>();
    ASSERT_EQ(layout->SetOwner(layer_), S_OK);
    layout->roll_z = 90.0f;
    // Green and blue at 0 tint the white picture red.
    layout->colorG = 0;
    layout->colorB = 0;
    backend_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(layout->Update(), S_OK);
    ASSERT_EQ(layout->Render(0, 0), S_OK);
    // In the second pass, half alpha with full red and blue gives a magenta tint.
    layout->alpha = 0.5f;
    layout->colorR = 255;
    layout->colorB = 255;
    ASSERT_EQ(layout->Update(), S_OK);
    // Render's first argument shifts the picture right, so its centre moves to 232 + 600 = 832.
    ASSERT_EQ(layout->Render(600, 0), S_OK);
    const Host::RgbaImage image = ReadBack();
    // Half of 255 over black gives about 0x7F in red and blue.
    EXPECT_EQ(Wrong(image, {{{232, 108}, 0xFFFF0000u},
                            {{225, 77}, 0xFFFF0000u},
                            {{238, 138}, 0xFFFF0000u},
                            // Inside the unturned picture, outside the turned one.
                            {{205, 104}, 0xFF000000u},
                            {{258, 104}, 0xFF000000u},
                            {{222, 108}, 0xFF000000u},
                            {{241, 108}, 0xFF000000u},
                            {{232, 74}, 0xFF000000u},
                            {{232, 141}, 0xFF000000u},
                            // Half opacity over black, magenta tint.
                            {{832, 108}, 0xFF7F007Fu},
                            {{805, 104}, 0xFF000000u}}),
              0);
}

TEST_F(LayoutPixelTest, AMeshLayerDrawsItsScreenTrianglesWithTheirColours)
{
    GiveImage(4, 4);
    layer_->dst_x = 100;
    layer_->dst_y = 50;
    auto layout = std::make_shared<IFSMeshLayout>();
    ASSERT_EQ(layout->SetOwner(layer_), S_OK);
    // A quad of two triangles over four positions; the second triangle is green.
    ASSERT_TRUE(layout->Resize(4, 6));
    const float corners[4][2] = {{0, 0}, {80, 0}, {80, 40}, {0, 40}};
    for (int i = 0; i < 4; ++i) {
        // Positions are relative to the layer. With dst_x 100, dst_y 50 and Render's shift of 10,
        // the quad covers x 110..190 and y 50..90.
        layout->SetElement(IFSMeshLayout::kX, i, corners[i][0], 0);
        layout->SetElement(IFSMeshLayout::kY, i, corners[i][1], 0);
    }
    const int slots[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) {
        layout->SetElement(IFSMeshLayout::kIndex, i, 0, slots[i]);
        // Colours are set per index, so indices 0..2 give a white triangle and 3..5 give a green
        // one.
        layout->SetElement(IFSMeshLayout::kDiffuse, i, 0, i < 3 ? 0xFFFFFFFF : 0xFF00FF00);
    }
    backend_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(layout->Update(), S_OK);
    ASSERT_EQ(layout->Render(10, 0), S_OK);
    const Host::RgbaImage image = ReadBack();
    // Upper-right triangle white, lower-left green, outside black.
    EXPECT_EQ(Wrong(image, {{{185, 55}, 0xFFFFFFFFu},
                            {{150, 55}, 0xFFFFFFFFu},
                            {{115, 85}, 0xFF00FF00u},
                            {{150, 85}, 0xFF00FF00u},
                            {{105, 55}, 0xFF000000u},
                            {{195, 55}, 0xFF000000u},
                            {{150, 95}, 0xFF000000u},
                            {{150, 45}, 0xFF000000u}}),
              0);
}

TEST_F(LayoutPixelTest, ATileMapDrawsItsChipsTexelForTexelAtTheLayerPosition)
{
    // A 64 x 32 sheet of 4 x 2 cells of 16 x 16; the 3 x 2 map takes cell (3 - c, 1 - r) at column c,
    // row r, so every tile comes from another place of the sheet than its own.
    std::vector<std::uint32_t> sheet(64 * 32);
    // Each texel gets red x·4, green y·8 and blue x XOR y, so no two texels of the sheet share a
    // colour and any shift in a chip's source shows.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            sheet[y * 64 + x] = 0xFF000000u | (static_cast<std::uint32_t>(x * 4) << 16) |
                                (static_cast<std::uint32_t>(y * 8) << 8) | static_cast<std::uint32_t>((x ^ y) & 0xFF);
    auto* chips = new ChipResource();
    std::shared_ptr<Resource> held = chips->GetSelf();
    ReleaseReference(chips);
    chips->stChipFile = "sheet.chip";
    chips->chipData = std::make_shared<ChipData>();
    auto texture = std::make_shared<TextureResourceInfo>();
    texture->resourceID = 1;
    texture->texture = MakeTexture(64, 32, sheet);
    chips->chipData->textures.push_back(texture);
    chips->chipData->textureEnabled.push_back(false);
    auto layout = std::make_shared<Map2DLayout>();
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            ChipInfo chip;
            chip.chipID = 10 + r * 3 + c;
            chip.textureID = 1;
            // For map columns 0..2 the sheet lefts are 48, 32 and 16, and for rows 0..1 the tops
            // are 16 and 0.
            chip.left = static_cast<std::int16_t>((3 - c) * 16);
            chip.top = static_cast<std::int16_t>((1 - r) * 16);
            chip.width = chip.height = 16;
            chips->chipData->chips.emplace(chip.chipID, std::move(chip));
            ChipLayout tile;
            tile.chipID = 10 + r * 3 + c;
            tile.left = c * 16;
            tile.top = r * 16;
            layout->chipLayouts.push_back(tile);
        }
    }
    layer_->SetResource(held);
    layer_->dst_x = 200;
    layer_->dst_y = 100;
    ASSERT_EQ(layout->SetOwner(layer_), S_OK);
    ASSERT_EQ(layout->PreArrangement(), S_OK);
    backend_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(layout->Update(), S_OK);
    ASSERT_EQ(layout->Render(0, 0), S_OK);
    const Host::RgbaImage image = ReadBack();
    int wrong = 0;
    // The scan covers the 48 x 32 map at (200, 100) plus four pixels around it, which must stay
    // black.
    for (int y = 96; y < 136; ++y) {
        for (int x = 196; x < 252; ++x) {
            const int mx = x - 200, my = y - 100;
            std::uint32_t expected = 0xFF000000u;
            if (mx >= 0 && mx < 48 && my >= 0 && my < 32) {
                const int c = mx / 16, r = my / 16;
                // Map pixel (mx, my) takes the sheet texel at row (1 - r)·16 + my mod 16 and
                // column (3 - c)·16 + mx mod 16. For mx 0 and my 0, that is row 16, column 48.
                expected = sheet[((1 - r) * 16 + my % 16) * 64 + (3 - c) * 16 + mx % 16];
            }
            // The check is exact equality, not Near, so each texel must arrive exactly as it is in
            // the sheet.
            if (image.At(x, y) != expected && ++wrong < 6)
                ADD_FAILURE() << "at " << x << ", " << y << ": " << std::hex << image.At(x, y) << " not " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace Zan::Testing
