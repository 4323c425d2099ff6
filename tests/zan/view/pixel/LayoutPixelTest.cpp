// Layouts drawn on llvmpipe: a rotated, tinted sprite layer and a script-filled mesh.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "tests/zan/support/BackendFixture.h"
#include "zan/core/resource/ImageResource.h"
#include "zan/view/IFSMeshLayout.h"
#include "zan/view/SpriteLayout.h"
#include "zan/view/layer/Layer.h"

namespace Zan::Testing {
namespace {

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
        auto* image = new ImageResource();
        image->texture = MakeTexture(width, height, std::vector<std::uint32_t>(width * height, 0xFFFFFFFFu));
        image->src_width = static_cast<float>(width);
        image->src_height = static_cast<float>(height);
        layer_->SetResource(image->GetSelf());
    }

    // Counts the pixels of the list that differ from their expected colours (reporting a few).
    int Wrong(const Host::RgbaImage& image, const std::vector<std::pair<std::pair<int, int>, std::uint32_t>>& points)
    {
        int wrong = 0;
        for (const auto& [at, expected] : points) {
            const std::uint32_t actual = image.At(at.first, at.second);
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
    layout->colorG = 0;
    layout->colorB = 0;
    backend_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(layout->Update(), S_OK);
    ASSERT_EQ(layout->Render(0, 0), S_OK);
    layout->alpha = 0.5f;
    layout->colorR = 255;
    layout->colorB = 255;
    ASSERT_EQ(layout->Update(), S_OK);
    ASSERT_EQ(layout->Render(600, 0), S_OK);
    const Host::RgbaImage image = ReadBack();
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
        layout->SetElement(IFSMeshLayout::kX, i, corners[i][0], 0);
        layout->SetElement(IFSMeshLayout::kY, i, corners[i][1], 0);
    }
    const int slots[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) {
        layout->SetElement(IFSMeshLayout::kIndex, i, 0, slots[i]);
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

}  // namespace
}  // namespace Zan::Testing
