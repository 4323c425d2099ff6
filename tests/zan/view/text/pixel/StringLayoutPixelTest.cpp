#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tests/zan/support/BackendFixture.h"
#include "tests/zan/view/text/LitPixels.h"
#include "zan/core/document/Layer.h"
#include "zan/view/text/StringLayout.h"

namespace {

using Zan::Layer;
using Zan::StringLayout;

// Text drawn by the GDI rasteriser (the default gothic face) through glyph pages on the OpenGL
// backend, read back from the frame.
class StringLayoutPixelTest : public Zan::Testing::BackendFixture {
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
    }
    void TearDown() override
    {
        layouts_.clear();
        for (const auto& layer : layers_)
            layer->ReleaseSelf();
        BackendFixture::TearDown();
    }

    // A white (base colour white: the stage multiplies the vertex colour in) 32-pixel layout at
    // (x, y) with its text placed.
    StringLayout& Layout(float x, float y, const std::string& text, const std::function<void(StringLayout&)>& setUp = {})
    {
        auto layer = Layer::CreateShared();
        layer->dst_x = x;
        layer->dst_y = y;
        layers_.push_back(layer);
        auto layout = std::make_shared<StringLayout>();
        layout->SetOwner(layer);
        layout->fontHeight = 32;
        layout->baseR = layout->baseG = layout->baseB = 255;
        if (setUp)
            setUp(*layout);
        layout->PushBack(text.c_str());
        EXPECT_EQ(layout->Update(), S_OK);
        layouts_.push_back(layout);
        return *layout;
    }

    Host::RgbaImage Draw()
    {
        backend_->BeginScene();
        backend_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        for (const auto& layout : layouts_)
            EXPECT_EQ(layout->Render(0.0f, 0.0f), S_OK);
        backend_->EndScene();
        return ReadBack();
    }

    static std::pair<int, int> Lit(const Host::RgbaImage& image, int left, int top, int right, int bottom, int margin)
    {
        return Zan::Testing::LitPixels(image, left, top, right, bottom, margin);
    }

    std::vector<std::shared_ptr<Layer>> layers_;
    std::vector<std::shared_ptr<StringLayout>> layouts_;
};

TEST_F(StringLayoutPixelTest, GlyphsDrawInsideTheirCells)
{
    // "表" (its second byte a backslash's) is one full-width cell, "A" a half-width one.
    StringLayout& layout = Layout(100, 100, "\x95\x5C" "A");
    ASSERT_EQ(layout.Glyphs().size(), 2u);
    const auto& first = *layout.Glyphs()[0];
    const auto& second = *layout.Glyphs()[1];
    EXPECT_NEAR(first.width, 32, 1);
    EXPECT_NEAR(first.height, 32, 1);
    EXPECT_NEAR(second.width, 16, 1);
    EXPECT_EQ(second.x, first.width);
    const Host::RgbaImage image = Draw();
    const auto [firstIn, firstOut] = Lit(image, 100, 100, 100 + first.width, 100 + first.height, 0);
    EXPECT_GT(firstIn, 60);
    const auto [secondIn, secondOut] = Lit(image, 100 + second.x, 100, 100 + second.x + second.width, 100 + second.height, 0);
    EXPECT_GT(secondIn, 20);
    const auto [allIn, allOut] = Lit(image, 100, 100, 100 + second.x + second.width, 100 + first.height, 40);
    EXPECT_EQ(allOut, 0);
    // White text: lit pixels are grey, never tinted.
    const std::uint32_t pixel = image.At(100 + first.width / 2, 100 + first.height / 2);
    EXPECT_EQ((pixel >> 16) & 0xFF, pixel & 0xFF);
}

TEST_F(StringLayoutPixelTest, ColourTagRedLandsInTheBlueChannel)
{
    StringLayout& layout = Layout(50, 50, "\\c[255,0,0]\x81\xA1");  // a filled square
    ASSERT_EQ(layout.Glyphs().size(), 1u);
    const auto& glyph = *layout.Glyphs()[0];
    const Host::RgbaImage image = Draw();
    const std::uint32_t pixel = image.At(50 + glyph.width / 2, 50 + glyph.height / 2);
    EXPECT_GT(pixel & 0xFF, 200u);
    EXPECT_LT((pixel >> 16) & 0xFF, 40u);
}

TEST_F(StringLayoutPixelTest, SampleOfPlainEdgedSharpVerticalAndRubyText)
{
    const std::string sample = "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x95\xB6\x8E\x9A";  // "Japanese text"
    Layout(20, 20, sample);
    Layout(20, 80, sample, [](StringLayout& l) {
        l.addEdge = true;
        l.edgeR = l.edgeG = 0;
        l.edgeB = 255;
    });
    Layout(20, 140, sample, [](StringLayout& l) { l.sharpEdge = true; });
    StringLayout& vertical = Layout(600, 20, sample + "\x81\x5B\x81\x42", [](StringLayout& l) { l.vertical = true; });
    StringLayout& ruby = Layout(20, 240, "\\R[\x8A\xBF\x8E\x9A|\x82\xA9\x82\xF1\x82\xB6]", [](StringLayout& l) { l.ruby_size = 12; });
    ASSERT_EQ(ruby.RubyGroups().size(), 1u);
    ASSERT_EQ(ruby.Glyphs().size(), 5u);
    const Host::RgbaImage image = Draw();
    const std::filesystem::path folder = std::filesystem::path(VIREO_BINARY_DIR) / "test-output";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(Host::WritePng((folder / "text_sample.png").string(), image));

    // Rows of six full-width glyphs: plain, edged (wider cells) and sharp rows stay in their bands.
    EXPECT_EQ(Lit(image, 20, 20, 20 + 6 * 32, 20 + 32, 20).second, 0);
    EXPECT_EQ(Lit(image, 20, 80, 20 + 6 * 36, 80 + 36, 16).second, 0);
    const auto [sharpIn, sharpOut] = Lit(image, 20, 140, 20 + 6 * 32, 140 + 32, 16);
    EXPECT_GT(sharpIn, 200);
    EXPECT_EQ(sharpOut, 0);
    // The vertical column runs down left of the layer's x (its glyphs are centred on it).
    const auto [columnIn, columnOut] = Lit(image, 600 - 32, 20 - 16, 600 + 1, 20 + 8 * 32, 10);
    EXPECT_GT(columnIn, 300);
    EXPECT_EQ(columnOut, 0);
    EXPECT_EQ(vertical.Glyphs()[6]->rotation, 90.0f);
    // Ruby sits above its two base glyphs, inside their span.
    const auto& base = *ruby.Glyphs()[3];
    const auto& firstRuby = *ruby.Glyphs()[0];
    EXPECT_LT(firstRuby.y + firstRuby.height, base.y + 1);
    const auto [rubyIn, rubyOut] = Lit(image, 20, 240 - 12, 20 + 64, 240, 0);
    EXPECT_GT(rubyIn, 20);
}

}  // namespace
