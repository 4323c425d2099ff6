/*
 * Runs the built program as a separate process on a generated game and measures how long it takes
 * to quit while twenty effect instances are still being built. EffectGame lays out a temporary
 * game folder, packs a boot script and one long warm-up effect binary into an archive with the
 * packing tool, and deletes everything on destruction. The boot script creates twenty effect
 * actors, updates them each frame, and on the tenth global update writes a marker file and calls
 * ExitGame. The test waits for that marker, then times the span from seeing it to the process
 * ending.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "effect/runtime/instance/Effect.h"
#include "tests/app/startup/ProgramRun.h"
#include "tests/support/MachinePace.h"
#include "tests/support/TimingFactor.h"
#include "tools/fxbfile/FxbRecipes.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const fs::path kProgram = fs::path(VIREO_BINARY_DIR) / "bin" / "vireo";
const fs::path kArchiveTool = fs::path(VIREO_BINARY_DIR) / "bin" / "gxpk";

// A game folder whose archive holds a boot script and one effect binary whose warm-up runs the
// most steps an instance runs (seconds a build), in a temporary folder of its own.
class EffectGame {
public:
    // The steady-clock tick count keeps the folder name distinct between runs.
    EffectGame()
        : root_(fs::temp_directory_path() /
                ("vireo-effect-exit-" + std::to_string(Clock::now().time_since_epoch().count())))
    {
        fs::create_directories(Run());
        fs::create_directories(Runtime());
        // Replaces the mode with owner-only access (0700), as an XDG runtime directory requires.
        fs::permissions(Runtime(), fs::perms::owner_all);
    }
    // Removes the whole tree, including the packed archive and the marker.
    ~EffectGame() { fs::remove_all(root_); }

    fs::path Run() const { return root_ / "run"; }
    fs::path Runtime() const { return root_ / "xdg"; }
    fs::path Marker() const { return root_ / "ending.txt"; }

    // Writes the script and the effect binary into a source tree and packs it into run/vireo.pak
    // with the archive key; the tool's standard output is discarded, and a nonzero exit status
    // fails the test.
    void Pack(const std::string& bootScript) const
    {
        const fs::path source = root_ / "game";
        fs::create_directories(source / "data" / "script");
        fs::create_directories(source / "data" / "effect" / "fxsln");
        std::ofstream(source / "data" / "script" / "boot.nut") << bootScript;
        const std::vector<std::uint8_t> bytes =
            Fixture::Fxb::Write(Fixture::Fxb::LongWarmUp(pfx::Effect::kMaxWarmUpSteps)).bytes;
        std::ofstream(source / "data" / "effect" / "fxsln" / "long.fxb", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const std::string command = kArchiveTool.string() + " build --key " + VIREO_ARCHIVE_KEY_FILE + " --out " +
                                    (Run() / "vireo.pak").string() + " " + source.string() + " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

private:
    fs::path root_;
};

// Twenty effect actors whose instances are still being built when the game ends: the program
// leaves at once instead of finishing twenty warm-ups (a minute and more).
TEST(EffectExitTest, ExitGameDoesNotWaitForWarmUpsStillBeingBuilt)
{
    EffectGame game;
    // Each character of "loaded" or "missing" is written as one byte with writen; the marker is
    // written just before ExitGame so the test's timer starts about when quitting begins.
    game.Pack("mgr <- orrery.Actor2DManager();\n"
              "loaded <- mgr.LoadFXBinary(1, \"data/effect/fxsln/long.fxb\");\n"
              "actors <- [];\n"
              "for (local i = 0; i < 20; ++i)\n"
              "    actors.append(mgr.CreateActorFX(0, 0, 1.0, function(_) { SetMotion(1, 0); }, null));\n"
              "ticks <- 0;\n"
              "orrery.SetGlobalUpdateFunction(function() {\n"
              "    foreach (actor in ::actors)\n"
              "        actor.Update();\n"
              "    if (++::ticks == 10) {\n"
              "        local f = file(\"" + game.Marker().string() + "\", \"w\");\n"
              "        foreach (c in (::loaded ? \"loaded\" : \"missing\"))\n"
              "            f.writen(c, 'c');\n"
              "        f.close();\n"
              "        ExitGame();\n"
              "    }\n"
              "});\n");
    ProgramRun run(kProgram, game.Run(), game.Runtime());
    const auto deadline = Clock::now() + TestSupport::Scaled(std::chrono::seconds(60));
    // Polls every 5 ms for the marker, for at most 60 scaled seconds.
    while (!fs::exists(game.Marker()) && Clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(fs::exists(game.Marker())) << run.ErrorOutputSoFar();
    TestSupport::PacedLimit paced;
    const auto ending = Clock::now();
    // The 180-second cap only bounds a hung program; the assertion that matters is the 5-second
    // limit below.
    const ProgramResult result = run.Wait(std::chrono::seconds(180));
    const auto took = Clock::now() - ending;
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    std::ifstream marker(game.Marker());
    std::string text;
    marker >> text;
    // "loaded" shows the binary actually loaded, so the quick exit is not explained by there being
    // no effects.
    EXPECT_EQ(text, "loaded");
    EXPECT_LT(took, paced.Limit(std::chrono::seconds(0), std::chrono::seconds(5)))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms from ExitGame to the end, pace "
        << paced.Pace();
}

}  // namespace
