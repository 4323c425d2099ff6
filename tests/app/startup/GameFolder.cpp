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

GameFolder::GameFolder()
    : root_(fs::temp_directory_path() /
            ("vireo-startup-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
             "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
{
    fs::create_directories(Run());
    fs::create_directories(Runtime());
    fs::permissions(Runtime(), fs::perms::owner_all);
}

GameFolder::~GameFolder()
{
    std::error_code ignored;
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
    const std::string command = archiveTool.string() + " build --key " + VIREO_ARCHIVE_KEY_FILE + " --out " +
                                (Run() / "vireo.pak").string() + " " + source.string() + " > /dev/null";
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
    return "{ local f = file(\"" + folder.Output().string() + "\", \"w\"); local text = " + expression +
           "; foreach (c in text) f.writen(c, 'c'); f.close(); }";
}
