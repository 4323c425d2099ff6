// The game starts and reads its archive in a folder of any name: plain, Japanese (with 0x5C and
// 0x7C second bytes), and names code page 932 cannot spell (accents, Korean, an emoji). The
// folder is the system's own text; only the names inside the archive are code page 932.

#include "tests/app/startup/GameFolder.h"
#include "tests/app/startup/ProgramRun.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono_literals;

struct FolderCase {
    const char* label;
    const char* name;  // UTF-8
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.label; }

class GameFolderNameTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(GameFolderNameTest, BootsAndReadsItsArchive)
{
    GameFolder folder(GetParam().name);
    // The boot script reads a second script from the archive, by a name whose characters end in
    // 0x5C and 0x7C, from the game thread as well as at start-up.
    const std::string second = "\xe8\xa1\xa8\xe3\x82\xbd\xe8\x83\xbd\xe5\x8d\x81\xe3\x83\x9d.nut";  // 表ソ能十ポ
    folder.Pack("orrery.CompileFile(\"data/script/\\x95\\x5c\\x83\\x5c\\x94\\x5c\\x8f\\x5c\\x83\\x7c.nut\", null);\n"
                "ticks <- 0;\n"
                "orrery.SetGlobalUpdateFunction(function() {\n"
                "  if (++::ticks < 3) return;\n"
                "  orrery.CompileFile(\"data/script/\\x95\\x5c\\x83\\x5c\\x94\\x5c\\x8f\\x5c\\x83\\x7c.nut\", null);\n"
                "  " + WriteResult(folder, "::seen") + "\n"
                "  ExitGame();\n"
                "});\n",
                {{second, "seen <- (\"seen\" in getroottable() ? ::seen + \" \" : \"\") + \"read\";\n"}});
    ProgramRun run(GameProgram(), folder.Run(), folder.Runtime());
    const ProgramResult result = run.Wait(60s);
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    EXPECT_EQ(folder.ReadOutput(), "read read") << result.errorOutput;
}

INSTANTIATE_TEST_SUITE_P(Folders, GameFolderNameTest,
                         ::testing::Values(FolderCase{"Plain", "game"}, FolderCase{"Japanese", "ゲーム表ソ能"},
                                           FolderCase{"Accented", "café"}, FolderCase{"SharpS", "ß"},
                                           FolderCase{"Korean", "한국"}, FolderCase{"Emoji", "game😀"},
                                           FolderCase{"Backslash", "a\\b"}),
                         [](const ::testing::TestParamInfo<FolderCase>& info) { return info.param.label; });

}  // namespace
