// libzan.DeleteFile as a game calls it, in the real program placed in its game folder, with the
// trash in a private home outside that folder. A name that names nothing of its own to delete (".", "..", "sub/",
// "sub\", "sub/.", "", the game folder by its full path or from above, the trash's own info
// folder) is refused, to the trash or not: 0, and the game folder and the trash stay as they
// were. A folder or a file named plainly goes, to the trash under its own name, and never over
// an item the trash already holds.

#include "tests/app/startup/GameFolder.h"
#include "tests/app/startup/ProgramRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

enum class Effect {
    kNothing,        // the game folder and the trash as they were
    kFolderInTrash,  // sub is the trash's files/sub
    kFileDeleted,    // sub/k.dat is gone
    kFileInTrash,    // sub/k.dat is the trash's files/k.dat (files/k.dat.1 past a stray k.dat)
};

struct DeleteCase {
    const char* label;
    // The name as a script expression; GAME stands for the game folder's full path and TRASH
    // for the trash's.
    const char* name;
    bool toTrash;
    int answer;
    Effect effect;
    bool strayInTrash = false;  // the trash holds files/k.dat without an info record
};

void PrintTo(const DeleteCase& c, std::ostream* out) { *out << c.label; }

const DeleteCase kCases[] = {
    {"dot_to_the_trash", R"(".")", true, 0, Effect::kNothing},
    {"dot", R"(".")", false, 0, Effect::kNothing},
    {"dotdot_to_the_trash", R"("..")", true, 0, Effect::kNothing},
    {"dotdot", R"("..")", false, 0, Effect::kNothing},
    {"slash_to_the_trash", R"("sub/")", true, 0, Effect::kNothing},
    {"slash", R"("sub/")", false, 0, Effect::kNothing},
    {"backslash_to_the_trash", R"("sub\\")", true, 0, Effect::kNothing},
    {"backslash", R"("sub\\")", false, 0, Effect::kNothing},
    {"slash_dot_to_the_trash", R"("sub/.")", true, 0, Effect::kNothing},
    {"slash_dot", R"("sub/.")", false, 0, Effect::kNothing},
    {"empty_to_the_trash", R"("")", true, 0, Effect::kNothing},
    {"empty", R"("")", false, 0, Effect::kNothing},
    {"game_folder_by_its_path_to_the_trash", "GAME", true, 0, Effect::kNothing},
    {"game_folder_from_above_to_the_trash", R"("../run")", true, 0, Effect::kNothing},
    {"trash_info_folder_to_the_trash", R"(TRASH + "/info")", true, 0, Effect::kNothing},
    {"folder_to_the_trash", R"("sub")", true, 1, Effect::kFolderInTrash},
    {"file", R"("sub/k.dat")", false, 1, Effect::kFileDeleted},
    {"file_to_the_trash", R"("sub/k.dat")", true, 1, Effect::kFileInTrash},
    {"file_to_the_trash_past_a_stray_item", R"("sub/k.dat")", true, 1, Effect::kFileInTrash, true},
};

std::string ReadWhole(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool IsEmptyFolder(const fs::path& folder)
{
    return fs::is_directory(folder) && fs::is_empty(folder);
}

// The program placed in the game folder, as a game ships it: the program makes its own folder
// the current one, so that is the folder a call may take. A link where the file system allows.
fs::path ProgramInGameFolder(const GameFolder& folder)
{
    const fs::path program = folder.Run() / GameProgram().filename();
    std::error_code error;
    fs::create_hard_link(GameProgram(), program, error);
    if (error)
        fs::copy_file(GameProgram(), program);
    return program;
}

class DeleteFileTest : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(DeleteFileTest, TakesOnlyWhatItNames)
{
    const DeleteCase& row = GetParam();
    GameFolder folder;
    // The private home lies outside the game folder's tree, as a player's does.
    const fs::path home = fs::temp_directory_path() / ("vireo-home-" + std::to_string(::getpid()) + "-" + row.label);
    fs::remove_all(home);
    struct Cleanup {
        fs::path made;
        ~Cleanup()
        {
            std::error_code ignored;
            fs::remove_all(made, ignored);
        }
    } cleanup{home};
    const fs::path trash = home / "data" / "Trash";
    fs::create_directories(trash / "files");
    fs::create_directories(trash / "info");
    if (row.strayInTrash)
        std::ofstream(trash / "files" / "k.dat") << "stray";

    const std::string recycle = row.toTrash ? "true" : "false";
    folder.Pack("GAME <- \"" + fs::canonical(folder.Run()).string() + "\";\n"
                "TRASH <- \"" + trash.string() + "\";\n"
                "orrery.CreateDirectory(\"sub\");\n"
                "orrery.SaveTable(\"sub/k.dat\", {a = 1});\n"
                "local answer = libzan.DeleteFile(" + row.name + ", " + recycle + ");\n" +
                WriteResult(folder, "answer.tostring()") + "\n"
                "ExitGame();\n");
    const fs::path program = ProgramInGameFolder(folder);
    ProgramRun run(program, folder.Run(), folder.Runtime(), {},
                   {{"HOME", home.string()}, {"XDG_DATA_HOME", (home / "data").string()}});
    const ProgramResult result = run.Wait(60s);
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    EXPECT_EQ(folder.ReadOutput(), std::to_string(row.answer)) << result.errorOutput;

    // Whatever the call did, the game folder keeps the program and its archive.
    EXPECT_TRUE(fs::is_regular_file(program));
    EXPECT_TRUE(fs::is_regular_file(folder.Run() / "vireo.pak"));
    const fs::path file = folder.Run() / "sub" / "k.dat";
    switch (row.effect) {
    case Effect::kNothing:
        EXPECT_TRUE(fs::is_regular_file(file));
        EXPECT_TRUE(IsEmptyFolder(trash / "files"));
        EXPECT_TRUE(IsEmptyFolder(trash / "info"));
        break;
    case Effect::kFolderInTrash:
        EXPECT_FALSE(fs::exists(folder.Run() / "sub"));
        EXPECT_TRUE(fs::is_regular_file(trash / "files" / "sub" / "k.dat"));
        EXPECT_NE(ReadWhole(trash / "info" / "sub.trashinfo").find("\nPath=" + fs::canonical(folder.Run()).string() +
                                                                   "/sub\n"),
                  std::string::npos);
        break;
    case Effect::kFileDeleted:
        EXPECT_FALSE(fs::exists(file));
        EXPECT_TRUE(fs::is_directory(folder.Run() / "sub"));
        EXPECT_TRUE(IsEmptyFolder(trash / "files"));
        break;
    case Effect::kFileInTrash: {
        EXPECT_FALSE(fs::exists(file));
        const std::string entry = row.strayInTrash ? "k.dat.1" : "k.dat";
        EXPECT_TRUE(fs::is_regular_file(trash / "files" / entry));
        EXPECT_TRUE(fs::is_regular_file(trash / "info" / (entry + ".trashinfo")));
        if (row.strayInTrash) {
            EXPECT_EQ(ReadWhole(trash / "files" / "k.dat"), "stray");
            EXPECT_FALSE(fs::exists(trash / "info" / "k.dat.trashinfo"));
        }
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Trash, DeleteFileTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DeleteCase>& info) { return info.param.label; });

}  // namespace
