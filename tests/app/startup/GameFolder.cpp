/*
 * Makes the temporary folders a startup test runs the game in, packs scripts into the game's
 * archive with the archive tool, and reads back what a script wrote. The constructor makes the
 * root and the destructor removes it with everything in it; Run, Runtime and Output are all
 * derived from that root, so Pack and ReadOutput work only while the object lives. WriteResult
 * gives Squirrel text that writes to Output, which ReadOutput then reads once the program has
 * ended.
 */
#include "tests/app/startup/GameFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

fs::path GameProgram()
{
    return fs::path(VIREO_BINARY_DIR) / "bin" / "vireo";
}

GameFolder::GameFolder() : GameFolder("run") {}

namespace {

// The test's name as one folder name: a parameterised test's name holds a '/'.
std::string TestFolderName()
{
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    return name;
}

}  // namespace

// The clock count tells apart two folders made by the same test, as a server's and a client's.
GameFolder::GameFolder(const std::string& runFolderName)
    : root_(fs::temp_directory_path() /
            ("vireo-startup-" + TestFolderName() +
             "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()))),
      runFolderName_(runFolderName)
{
    fs::create_directories(Run());
    fs::create_directories(Runtime());
    // Owner only (0700), so the runtime folder is private to the user.
    fs::permissions(Runtime(), fs::perms::owner_all);
}

GameFolder::~GameFolder()
{
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(root_, ignored);
}

void GameFolder::Pack(const std::string& bootScript,
                      const std::vector<std::pair<std::string, std::string>>& otherScripts) const
{
    const fs::path archiveTool = fs::path(VIREO_BINARY_DIR) / "bin" / "gxpk";
    const fs::path source = root_ / "game";
    fs::create_directories(source / "data" / "script");
    std::ofstream(source / "data" / "script" / "boot.nut") << bootScript;
    for (const auto& [name, text] : otherScripts)
        std::ofstream(source / "data" / "script" / name) << text;
    // Quoted: a folder name may hold a backslash or other characters the shell reads.
    const auto quoted = [](const fs::path& path) { return "'" + path.string() + "'"; };
    // The tool's standard output is discarded; its exit status alone decides success, and
    // ASSERT_EQ leaves only Pack, recording a fatal failure for the test.
    const std::string command = quoted(archiveTool) + " build --key " + quoted(VIREO_ARCHIVE_KEY_FILE) + " --out " +
                                quoted(Run() / "vireo.pak") + " " + quoted(source) + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

std::string GameFolder::ReadOutput() const
{
    std::ifstream in(Output());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string WriteResult(const GameFolder& folder, const std::string& expression)
{
    // The path goes into a Squirrel string literal unescaped; each character is written as one
    // byte with writen 'c'.
    return "{ local f = file(\"" + folder.Output().string() + "\", \"w\"); local text = " + expression +
           "; foreach (c in text) f.writen(c, 'c'); f.close(); }";
}
