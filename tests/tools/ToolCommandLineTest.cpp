/*
 * Checks how the project's tools handle their command lines. RunTool starts one tool through the
 * shell inside a working folder, with standard output and standard error sent to separate files,
 * then collects the exit status, both outputs and every name left in the folder. Every tool in
 * kTools must answer both help forms with usage on standard output and exit 0, and must reject an
 * unknown option with exit 2, text on standard error only and nothing written. The corpus
 * generators must also create an output folder whose parent does not exist yet.
 */
#include "tools/bytewriter/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status = -1;
    std::string out, err;
    // Paths are relative to the working folder, with subfolders listed as well as files.
    std::vector<std::string> written;  // what the run left in its working folder
};

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ToolPath(const std::string& tool)
{
    // playtry is a script of the source tree; every other tool is built.
    return tool == "playtry" ? VIREO_SOURCE_DIR "/tools/playtry/playtry" : VIREO_BINARY_DIR "/bin/" + tool;
}

// Runs the tool in an empty folder of its own, standard output and error kept apart.
ToolRun RunTool(const std::string& tool, const std::string& arguments)
{
    const Fixture::ScratchFolder scratch(VIREO_BINARY_DIR "/test-output/tool-command-line/" + tool);
    const fs::path work = scratch.Path("work");
    fs::create_directories(work);
    // The tool runs inside work, so anything it writes under a relative name lands where the
    // listing below looks; standard input comes from /dev/null, so a tool that reads it meets end
    // of file instead of waiting.
    const std::string command = "cd '" + work.string() + "' && '" + ToolPath(tool) + "' " + arguments + " >'" +
                                scratch.Path("out") + "' 2>'" + scratch.Path("err") + "' </dev/null";
    ToolRun run;
    const int raw = std::system(command.c_str());
    // A tool ended by a signal is given -1, which matches neither the 0 nor the 2 that the test
    // expects.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadText(scratch.Path("out"));
    run.err = ReadText(scratch.Path("err"));
    // The walk is recursive and relative to work, so a run that makes new/corpus with one file in
    // it lists three names: new, new/corpus and that file.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(work))
        run.written.push_back(entry.path().lexically_relative(work).string());
    return run;
}

struct ToolCase {
    const char* tool;
    // Words in which an unknown option stands where a file or folder name may stand.
    const char* unknownOption;
};

// Each unknownOption puts --bogus where a name could stand, as in gxan --bogus out.anm, so a tool
// that took the option for a file name would leave something in work and fail the check that
// nothing was written.
const ToolCase kTools[] = {
    {"gxpk", "list --bogus"},          {"gxan", "--bogus out.anm"},  {"gxzan", "title --bogus"},
    {"gxsnd", "jump --bogus"},         {"gxwa", "--bogus"},          {"gxcs", "in.csv --bogus"},
    {"fxbgen", "corpus --bogus"},      {"fxmgen", "corpus --bogus"}, {"fxdump", "--bogus"},
    {"vireo-shot", "--bogus"},         {"gx4-shot", "in.png --bogus"}, {"input-dump", "--bogus"},
    {"playtry", "--bogus"},            {"playtry-look", "shot --bogus out.png"},
};

TEST(ToolCommandLineTest, HelpPrintsUsageAndUnknownOptionsAreErrors)
{
    for (const ToolCase& c : kTools) {
        SCOPED_TRACE(c.tool);
        for (const char* help : {"--help", "-h"}) {
            const ToolRun run = RunTool(c.tool, help);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.out.find("usage"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find(c.tool), std::string::npos) << run.out;
            EXPECT_EQ(run.err, "");
            // gtest builds the streamed message only when the expectation fails, so front() is
            // read only when the list is not empty.
            EXPECT_TRUE(run.written.empty()) << run.written.front();
        }
        const ToolRun run = RunTool(c.tool, c.unknownOption);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err, "");
        EXPECT_TRUE(run.written.empty()) << run.written.front();
    }
}

TEST(ToolCommandLineTest, CorpusMakesItsFolder)
{
    for (const char* tool : {"fxbgen", "fxmgen"}) {
        SCOPED_TRACE(tool);
        // The folder new does not exist beforehand, so the run succeeds only if the tool creates
        // both levels itself; more than two entries means new, new/corpus and at least one entry
        // inside it.
        const ToolRun run = RunTool(tool, "corpus new/corpus");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_GT(run.written.size(), 2u);
    }
}

}  // namespace
