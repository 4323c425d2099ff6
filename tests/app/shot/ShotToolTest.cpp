#include "tests/support/ShotRun.h"
#include "tools/zanfile/ZanFileWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace ZanFixture;

const fs::path kArchiveTool = fs::path(VIREO_BINARY_DIR) / "bin" / "gxpk";

// The game: a layout document draws a white line near row 100 every frame, and a red one near
// row 200 once the A key (30) was seen held. The boot script writes the ticks at which A was held
// to keys.txt in the current folder and ends the game on Escape.
constexpr char kBootScript[] = R"(
ticks <- 0;
held <- [];
shown <- libzan.LoadZan("data/layout/shot.zan");
orrery.SetGlobalUpdateFunction(function() {
    ::ticks++;
    if (orrery.IsKeyDown(30))
        ::held.append(::ticks);
    local text = "";
    foreach (i, tick in ::held)
        text += (i > 0 ? " " : "") + tick;
    local f = file("keys.txt", "w");
    foreach (c in text)
        f.writen(c, 'c');
    f.close();
    if (orrery.IsKeyDown(1))
        ExitGame();
});
)";

constexpr char kDocumentScript[] = R"(
function Update() {
    pl.DrawLine(10, 100, 300, 100, 0xFFFFFFFF);
    if (::held.len() > 0)
        pl.DrawLine(10, 200, 300, 200, 0xFFFF0000);
}
)";

class ShotToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() /
                ("vireo-shot-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        Pack(kBootScript, kDocumentScript);
    }

    // Packs the game of these scripts into the run folder's vireo.pak.
    void Pack(const char* bootScript, const char* documentScript)
    {
        const fs::path game = root_ / "game";
        fs::create_directories(game / "data" / "script");
        fs::create_directories(game / "data" / "layout");
        fs::create_directories(Run());
        std::ofstream(game / "data" / "script" / "boot.nut") << bootScript;
        Record document = DocumentRecord({}, {}, ScriptRecord(documentScript));
        document.Set(Str("stName", "shot")).Set(Bool("autostart", true));
        const std::vector<std::uint8_t> bytes = DocumentFile(document);
        std::ofstream(game / "data" / "layout" / "shot.zan", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const std::string command = kArchiveTool.string() + " build --key " + VIREO_ARCHIVE_KEY_FILE + " --out " +
                                    (Run() / "vireo.pak").string() + " " + game.string() + " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    void TearDown() override
    {
        if (!HasFailure())
            fs::remove_all(root_);
    }

    fs::path Run() const { return root_ / "run"; }

    std::string Keys() const
    {
        std::ifstream in(Run() / "keys.txt");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path root_;
};

constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kRed = 0xFFFF0000;

TEST_F(ShotToolTest, WritesTheFrameOfTheLastTickAndEndsNormally)
{
    const ShotResult shot = RunShot(Run(), {"--ticks", "5"});
    ASSERT_EQ(shot.exitCode, 0) << shot.errors;
    EXPECT_NE(shot.output.find("after 5 ticks"), std::string::npos) << shot.output;
    ASSERT_TRUE(shot.hasFrame);
    EXPECT_EQ(shot.frame.width, 1280);
    EXPECT_EQ(shot.frame.height, 720);
    EXPECT_EQ(shot.frame.CountNear(20, 95, 290, 105, kWhite), 270);
    EXPECT_EQ(shot.frame.CountDiffering(0, 150, 1280, 720, kBlack), 0);
    // Files the game writes land in the folder the tool was started in.
    EXPECT_EQ(Keys(), "");
}

TEST_F(ShotToolTest, APressHoldsTheKeyDuringItsTicksOnly)
{
    const ShotResult shot = RunShot(Run(), {"--ticks", "9", "--press", "3:30", "--press", "5-6:30", "--press", "8:30"});
    ASSERT_EQ(shot.exitCode, 0) << shot.errors;
    EXPECT_EQ(Keys(), "3 5 6 8");
    ASSERT_TRUE(shot.hasFrame);
    EXPECT_EQ(shot.frame.CountNear(20, 195, 290, 205, kRed), 270);
}

TEST_F(ShotToolTest, AGameThatEndsItselfEndsTheRunEarlyWithItsFrame)
{
    const ShotResult shot = RunShot(Run(), {"--ticks", "500", "--press", "4:1"});
    ASSERT_EQ(shot.exitCode, 0) << shot.errors;
    EXPECT_NE(shot.output.find("after 4 ticks (the game ended)"), std::string::npos) << shot.output;
    ASSERT_TRUE(shot.hasFrame);
    EXPECT_EQ(shot.frame.CountNear(20, 95, 290, 105, kWhite), 270);
}

TEST_F(ShotToolTest, TheSizeOptionSetsTheFrameSize)
{
    const ShotResult shot = RunShot(Run(), {"--ticks", "2", "--size", "320x240"});
    ASSERT_EQ(shot.exitCode, 0) << shot.errors;
    ASSERT_TRUE(shot.hasFrame);
    EXPECT_EQ(shot.frame.width, 320);
    EXPECT_EQ(shot.frame.height, 240);
}

// The update binds a render target every tick; each frame still begins in the back buffer, so
// the frame is cleared and shows only this tick's line.
TEST_F(ShotToolTest, ARenderTargetBoundByTheUpdateTakesNoFrame)
{
    Pack(R"(
ticks <- 0;
target <- orrery.RenderTarget();
target.Create(64, 64);
shown <- libzan.LoadZan("data/layout/shot.zan");
orrery.SetGlobalUpdateFunction(function() {
    ::ticks++;
    ::target.SetRenderTarget();
});
)",
         R"(
function Update() {
    pl.DrawLine(10, 100 + ::ticks * 20, 300, 100 + ::ticks * 20, 0xFFFFFFFF);
}
)");
    const ShotResult shot = RunShot(Run(), {"--ticks", "5"});
    ASSERT_EQ(shot.exitCode, 0) << shot.errors;
    ASSERT_TRUE(shot.hasFrame);
    // The fourth or fifth tick's line (the document may update before the global function).
    EXPECT_EQ(shot.frame.CountNear(20, 170, 290, 210, kWhite), 270);
    EXPECT_EQ(shot.frame.CountDiffering(0, 0, 1280, 170, kBlack), 0);
    EXPECT_EQ(shot.frame.CountDiffering(0, 210, 1280, 720, kBlack), 0);
}

TEST_F(ShotToolTest, BadArgumentsAndAMissingArchiveFail)
{
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--ticks", "0"}, {"--ticks", "x"}, {"--press", "3"}, {"--press", "0:30"},
          {"--press", "5-4:30"}, {"--press", "3:256"}, {"--size", "0x10"}, {"--frobnicate"}}) {
        const ShotResult shot = RunShot(Run(), arguments);
        EXPECT_EQ(shot.exitCode, 2) << arguments[0];
        EXPECT_FALSE(shot.hasFrame);
    }
    fs::remove(Run() / "vireo.pak");
    const ShotResult shot = RunShot(Run(), {"--ticks", "2"});
    EXPECT_EQ(shot.exitCode, 1);
    EXPECT_FALSE(shot.hasFrame);
}

// A second archive that is there but cannot be used is said on standard error with its reason;
// the game runs from the first. One that is not there is not mentioned.
TEST_F(ShotToolTest, ADamagedSecondArchiveIsSaidAndTheGameRunsWithoutIt)
{
    std::string good;
    {
        std::ifstream in(Run() / "vireo.pak", std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(good.size(), 1000u);
    std::string flipped = good;
    flipped[40] = static_cast<char>(flipped[40] ^ 0x5A);
    struct Case {
        const char* name;
        std::string bytes;  // empty with folder: a folder of the name
        bool folder;
        const char* reason;  // empty: nothing said
    };
    const Case cases[] = {
        {"absent", "", false, ""},
        {"empty", "", false, "it does not begin as an archive does"},
        {"not an archive", "a text file, not an archive", false, "it does not begin as an archive does"},
        {"cut to its first 100 bytes", good.substr(0, 100), false, "its index is cut short, damaged or made with another key"},
        {"an index block changed", flipped, false, "its index is cut short, damaged or made with another key"},
        {"a folder", "", true, "it cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Run() / "vireob.pak");
        if (c.folder)
            fs::create_directory(Run() / "vireob.pak");
        else if (std::string(c.name) != "absent")
            std::ofstream(Run() / "vireob.pak", std::ios::binary) << c.bytes;
        const ShotResult shot = RunShot(Run(), {"--ticks", "5"});
        EXPECT_EQ(shot.exitCode, 0) << shot.errors;
        ASSERT_TRUE(shot.hasFrame);
        EXPECT_EQ(shot.frame.CountNear(20, 95, 290, 105, kWhite), 270);
        if (*c.reason == '\0') {
            EXPECT_EQ(shot.errors.find("vireob.pak"), std::string::npos) << shot.errors;
        } else {
            EXPECT_NE(shot.errors.find(std::string("vireob.pak is not read (") + c.reason), std::string::npos)
                << shot.errors;
            EXPECT_NE(shot.errors.find("the game runs from vireo.pak alone"), std::string::npos) << shot.errors;
        }
    }
}

}  // namespace
