// The demo's title pictures as the program itself loads them, started the way scripts/play starts
// it: the program the build places beside the demo archive, run in that folder. The program moves
// to its own folder at start-up and the title document's picture paths are made absolute against
// it, so a program kept away from the archive draws the title without its pictures.

#include "tests/app/startup/ProgramRun.h"
#include "tests/game/support/BuiltDemoFolder.h"
#include "tools/zanfile/cli/TitleLayout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A boot script for the second archive, which wins over the demo's: it plays the title document
// for a few ticks, then writes each picture's size and whether its pixels arrived to
// pictures.txt in the folder it runs in.
constexpr char kReportPictures[] = R"(
doc <- libzan.LoadZan("data/layout/title.zan");
doc.pl.BeginStage(0);
libzan.SetFocus(doc);
ticks <- 0;
orrery.SetGlobalUpdateFunction(function() {
  if (++::ticks < 5) return;
  local report = "";
  foreach (name in ["title_bg", "cursor"]) {
    local picture = ::doc.resource[name];
    report += "picture " + name + " " + picture.image_width + "x" + picture.image_height + " " +
              (picture.DumpBase64().len() > 0 ? "with pixels" : "empty") + "\n";
  }
  local f = file("pictures.txt", "w");
  foreach (c in report) f.writen(c, 'c');
  f.close();
  ExitGame();
});
)";

class TitleProgramTest : public ::testing::Test {
protected:
    BuiltDemoFolder folder_{"title-program"};
};

TEST_F(TitleProgramTest, TheProgramBesideTheDemoArchiveLoadsTheTitlePictures)
{
    // The built game folder, program and archive, with the reporting boot script beside them.
    ASSERT_EQ(folder_.Prepare(kReportPictures), "");

    ProgramRun run(folder_.Run() / "vireo", folder_.Run(), folder_.Runtime());
    const ProgramResult result = run.Wait(60s);
    ASSERT_EQ(result.exitCode, 0) << result.errorOutput;
    const std::string background = "picture title_bg " + std::to_string(TitleLayout::kBackgroundWidth) + "x" +
                                   std::to_string(TitleLayout::kBackgroundHeight) + " with pixels";
    const std::string cursor = "picture cursor " + std::to_string(TitleLayout::kCursorSize) + "x" +
                               std::to_string(TitleLayout::kCursorSize) + " with pixels";
    std::ifstream in(folder_.Run() / "pictures.txt");
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(report.find(background), std::string::npos) << report;
    EXPECT_NE(report.find(cursor), std::string::npos) << report;
}

}  // namespace
