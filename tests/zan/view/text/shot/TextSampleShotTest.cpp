// The text sample game (tools/textsample) packed and run through vireo-shot: the program's own
// start-up loads the document, the player places and draws its five text layers, and the last
// frame is build/test-output/text-sample/text_sample.png for a person to look at. The checks read
// the glyph cells of each layer from that frame.

#include "tests/support/ShotRun.h"
#include "tests/zan/view/text/LitPixels.h"
#include "tools/textsample/TextSampleGame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;
using namespace TextSample;

const fs::path kArchiveTool = fs::path(VIREO_BINARY_DIR) / "bin" / "gxpk";

std::pair<int, int> Lit(const ShotFrame& frame, int left, int top, int right, int bottom, int margin)
{
    return Zan::Testing::LitPixels(frame, left, top, right, bottom, margin);
}

TEST(TextSampleShotTest, TheSampleGameShowsEveryKindOfTextInItsCells)
{
    const fs::path output = fs::path(VIREO_BINARY_DIR) / "test-output" / "text-sample";
    const fs::path game = output / "game";
    fs::remove_all(output);
    fs::create_directories(output);
    WriteGame(game);
    const std::string command = kArchiveTool.string() + " build --key " + VIREO_ARCHIVE_KEY_FILE + " --out " +
                                (output / "vireo.pak").string() + " " + game.string() + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);

    const ShotResult shot = RunShot(output, {"--ticks", "3"}, "text_sample.png");
    ASSERT_EQ(shot.exitCode, 0) << shot.errors;
    ASSERT_TRUE(shot.hasFrame);
    const ShotFrame& frame = shot.frame;
    const int cell = kFontHeight;

    // Six full-width cells a row: plain and sharp rows inside cell x 6 cells, the edged one (its
    // outline lights more) in cells two margins wider and taller.
    const auto [plainIn, plainOut] = Lit(frame, kPlainX, kPlainY, kPlainX + 6 * cell, kPlainY + cell, 16);
    EXPECT_GT(plainIn, 300);
    EXPECT_EQ(plainOut, 0);
    const auto [edgedIn, edgedOut] = Lit(frame, kEdgedX, kEdgedY, kEdgedX + 6 * (cell + 4), kEdgedY + cell + 4, 16);
    EXPECT_GT(edgedIn, plainIn);
    EXPECT_EQ(edgedOut, 0);
    const auto [sharpIn, sharpOut] = Lit(frame, kSharpX, kSharpY, kSharpX + 6 * cell, kSharpY + cell, 16);
    EXPECT_GT(sharpIn, 300);
    EXPECT_EQ(sharpOut, 0);

    // The column of eight runs down from the layer's y, its glyphs centred on the layer's x.
    const auto [columnIn, columnOut] =
        Lit(frame, kVerticalX - cell, kVerticalY - cell / 2, kVerticalX + 1, kVerticalY + 8 * cell, 10);
    EXPECT_GT(columnIn, 300);
    EXPECT_EQ(columnOut, 0);

    // Two base cells with the ruby above them, inside their span.
    EXPECT_GT(Lit(frame, kRubyX, kRubyY, kRubyX + 2 * cell, kRubyY + cell, 0).first, 100);
    EXPECT_GT(Lit(frame, kRubyX, kRubyY - kRubySize, kRubyX + 2 * cell, kRubyY, 0).first, 20);
    // Nothing else on the screen.
    EXPECT_EQ(Lit(frame, 0, 300, 1280, 720, 0).first, 0);
}

}  // namespace
