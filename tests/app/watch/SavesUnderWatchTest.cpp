#include "tests/app/startup/GameFolder.h"
#include "tests/app/startup/ProgramRun.h"
#include "tests/support/TimingFactor.h"
#include "tools/zanfile/ZanFileWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A game watches a folder (::wdir, by its full name: the program works in its own folder) and
// saves a file there with one of the program's writers: once as a new file, once more over it. After each save it makes a folder, whose Added tells it
// that everything before has come. The script's callbacks see what the game did, by the file's
// own name, and nothing of how the writer wrote it.

struct WriterCase {
    const char* name;
    const char* file;    // the saved file's name in wdir
    const char* setUp;   // script run once before the watch starts
    const char* save;    // an expression that saves to ::wdir + "/" + file and answers whether it did
    // The file is there before the game runs, with a second link (so the save writes it in place).
    bool linkedBefore = false;
};

const WriterCase kWriters[] = {
    {"SaveTable", "w.tbl", "", "orrery.SaveTable(::wdir + \"/w.tbl\", {a = 1})"},
    {"SaveCSV", "c.csv", "", "orrery.SaveCSV(::wdir + \"/c.csv\", {one = [1, 2]}, null)"},
    {"SaveTexture", "t.png",
     // A document's player makes an image resource of 2 x 2 A8R8G8B8 texels.
     "::doc <- libzan.LoadZan(\"data/script/w.zan\"); ::doc.pl.BeginStage(0);"
     "::image <- ::doc.pl.CreateResource(\"ImageResource\");"
     "::image.RestoreBase64(\"2,2,21,MGCQ/zBgkP8wYJD/MGCQ/w==\");",
     "::image.SaveTexture(::wdir + \"/t.png\", 3)"},
    {"LibzanCsvSave", "l.csv", "::table <- libzan.CSV(); ::table.Set(0, 0, \"cell\");", "::table.Save(::wdir + \"/l.csv\")"},
    {"ReplaySave", "r.rep", "::recorder <- orrery.InputRecorder(); ::recorder.userdata = {stage = 2};",
     "::recorder.Save(::wdir + \"/r.rep\", 3)"},
    {"SaveTableInPlace", "w.tbl", "", "orrery.SaveTable(::wdir + \"/w.tbl\", {a = 1})", true},
};

const char kCallbacks[] =
    "::log <- [];\n"
    "::watcher <- orrery.DirectoryWatchDog();\n"
    "::watcher.Added = function(n) { ::log.append(\"Added:\" + n); };\n"
    "::watcher.Removed = function(n) { ::log.append(\"Removed:\" + n); };\n"
    "::watcher.Modifed = function(n) { ::log.append(\"Modifed:\" + n); };\n"
    "::watcher.OldName = function(n) { ::log.append(\"OldName:\" + n); };\n"
    "::watcher.NewName = function(n) { ::log.append(\"NewName:\" + n); };\n"
    "function Logged(entry) { foreach (e in ::log) if (e == entry) return true; return false; }\n"
    "function Joined() { local text = \"\"; foreach (e in ::log) text += e + \";\"; return text; }\n";

// The boot script: steps run one a tick once the marker of the step before has come (or after
// about 30 s of ticks); the result file gets the steps' answers and the log.
std::string BootScript(const GameFolder& folder, const std::string& setUp, const std::vector<std::string>& steps)
{
    std::string script = "::wdir <- \"" + (folder.Run() / "wdir").string() + "\";\n" + kCallbacks + setUp +
                         "\n::watcher.Init(::wdir);\n::answers <- \"\";\n::steps <- [\n";
    for (const std::string& step : steps)
        script += "  function() { return " + step + "; },\n";
    script += "];\n"
              "::step <- 0; ::waited <- 0;\n"
              "orrery.SetGlobalUpdateFunction(function() {\n"
              "  if (::step > 0 && !Logged(\"Added:mark\" + ::step) && ++::waited < 1800) return;\n"
              "  ::waited = 0;\n"
              "  if (::step == ::steps.len()) {\n"
              "    " + WriteResult(folder, "::answers + \"|\" + Joined()") + "\n"
              "    ExitGame();\n"
              "    return;\n"
              "  }\n"
              "  ::answers += ::steps[::step]() ? \"t\" : \"f\";\n"
              "  ++::step;\n"
              "  orrery.CreateDirectory(::wdir + \"/mark\" + ::step);\n"
              "});\n";
    return script;
}

// A document with no layers, for a player that makes resources.
std::string EmptyDocument()
{
    using namespace ZanFixture;
    Record document = DocumentRecord();
    document.Set(Str("stName", "watched")).Set(Int("resolutionMs", 16));
    document.Set(Int("screenWidth", 1280)).Set(Int("screenHeight", 720));
    const std::vector<std::uint8_t> bytes = DocumentFile(document);
    return std::string(bytes.begin(), bytes.end());
}

// Runs the game and answers what it wrote to its result file.
std::string Play(const GameFolder& folder, const std::string& bootScript, const std::string& linked = "")
{
    folder.Pack(bootScript, {{"w.zan", EmptyDocument()}});
    fs::create_directories(folder.Run() / "wdir");
    if (!linked.empty()) {
        std::ofstream(folder.Run() / "wdir" / linked) << "earlier";
        fs::create_hard_link(folder.Run() / "wdir" / linked, folder.Run() / ("link-" + linked));
    }
    ProgramRun run(GameProgram(), folder.Run(), folder.Runtime());
    const ProgramResult result = run.Wait(TestSupport::Scaled(120s));
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    return folder.ReadOutput();
}

class SavesUnderWatchTest : public ::testing::TestWithParam<WriterCase> {};

// A new file is Added, the same file saved again is Modifed: once each, in the order the game
// saved and made folders.
TEST_P(SavesUnderWatchTest, ANewFileIsAddedAndASavedOneModifed)
{
    const WriterCase& writer = GetParam();
    GameFolder folder;
    const std::string file = writer.file;
    const std::string result =
        Play(folder, BootScript(folder, writer.setUp, {writer.save, writer.save}), writer.linkedBefore ? file : "");
    const std::string first = writer.linkedBefore ? "Modifed:" : "Added:";
    EXPECT_EQ(result, "tt|" + first + file + ";Added:mark1;Modifed:" + file + ";Added:mark2;");
    EXPECT_EQ(result.find(".saving-"), std::string::npos) << result;
}

INSTANTIATE_TEST_SUITE_P(Writers, SavesUnderWatchTest, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

// Saves quick in a row, in one tick: new files and files saved again, each seen once, in order.
TEST(SavesInARowUnderWatchTest, EverySaveIsSeenOnceInTheOrderMade)
{
    GameFolder folder;
    std::string saves = "(function() { local all = true;";
    std::string expected = "t|";
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 20; ++i) {
            const std::string name = "s" + std::to_string(i) + ".tbl";
            saves += "all = orrery.SaveTable(::wdir + \"/" + name + "\", {round = " + std::to_string(round) + "}) && all;";
            expected += (round == 0 ? "Added:" : "Modifed:") + name + ";";
        }
        saves += "all = orrery.CreateDirectory(::wdir + \"/sub" + std::to_string(round) + "\") && all;";
        expected += "Added:sub" + std::to_string(round) + ";";
    }
    saves += "return all; })()";
    expected += "Added:mark1;";
    const std::string result = Play(folder, BootScript(folder, "", {saves}));
    EXPECT_EQ(result, expected);
}

}  // namespace
