#include "tools/gxpk/lib/GxpkCommand.h"

#include "core/files/PathHash.h"
#include "tests/core/files/ArchiveFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

const std::string kKey = VIREO_SOURCE_DIR "/tools/keys/test-archive.key";

struct ToolRun {
    int status;
    std::string out, err;
};

ToolRun Gxpk(const std::vector<std::string>& words)
{
    std::ostringstream out, err;
    const int status = GX4::Tools::RunGxpk(words, out, err);
    return {status, out.str(), err.str()};
}

std::string HashText(const char* path)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", GX4::HashPath(std::string(path)));
    return text;
}

class ArchiveToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(folder.Path() / "game/data/script");
        Fixture::WriteFile(folder.File("game/data/script/boot.nut"), {'o', 'k', '\n'});
        Fixture::WriteFile(folder.File("game/readme.txt"), {'r'});
        pak = folder.File("vireo.pak");
    }

    Fixture::TempFolder folder;
    std::string pak;
};

TEST_F(ArchiveToolTest, BuildListCat)
{
    ASSERT_EQ(Gxpk({"build", "--key", kKey, "--out", pak, folder.File("game")}).status, 0);

    const ToolRun list = Gxpk({"list", "--key", kKey, pak});
    ASSERT_EQ(list.status, 0);
    // Entries come in path-hash order; a file in the top folder has no directory list to name it.
    std::vector<std::string> expected = {HashText("data/script/boot.nut") + " 3 boot.nut", HashText("readme.txt") + " 1"};
    if (GX4::HashPath(std::string("readme.txt")) < GX4::HashPath(std::string("data/script/boot.nut")))
        std::swap(expected[0], expected[1]);
    EXPECT_EQ(list.out, expected[0] + "\n" + expected[1] + "\n");

    const ToolRun cat = Gxpk({"cat", "--key", kKey, pak, "data/script/boot.nut"});
    EXPECT_EQ(cat.status, 0);
    EXPECT_EQ(cat.out, "ok\n");
    EXPECT_EQ(Gxpk({"cat", "--key", kKey, pak, "data/none.nut"}).status, 1);
}

TEST_F(ArchiveToolTest, Refusals)
{
    {
        std::ofstream publicOnly(folder.File("public.key"));
        publicOnly << "# public half only\nmodulus = c5\nexponent = 10001\n";
    }
    const ToolRun build = Gxpk({"build", "--key", folder.File("public.key"), "--out", pak, folder.File("game")});
    EXPECT_EQ(build.status, 1);
    EXPECT_NE(build.err.find("no private key"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(pak));

    std::filesystem::create_directory(folder.Path() / "empty");
    EXPECT_EQ(Gxpk({"build", "--key", kKey, "--out", pak, folder.File("empty")}).status, 1);
    EXPECT_EQ(Gxpk({"build", "--key", folder.File("missing.key"), "--out", pak, folder.File("game")}).status, 1);
    EXPECT_EQ(Gxpk({"list", "--key", kKey, folder.File("game/readme.txt")}).status, 1);
    EXPECT_EQ(Gxpk({"frobnicate"}).status, 2);
    EXPECT_EQ(Gxpk({"list", "--key"}).status, 2);
}

TEST_F(ArchiveToolTest, KeyGenMakesAWorkingPair)
{
    const std::string key = folder.File("new.key");
    ASSERT_EQ(Gxpk({"keygen", "--out", key, "--bits", "512"}).status, 0);
    ASSERT_EQ(Gxpk({"build", "--key", key, "--out", pak, folder.File("game")}).status, 0);
    EXPECT_EQ(Gxpk({"cat", "--key", key, pak, "readme.txt"}).out, "r");
    // The repository's key does not read it.
    EXPECT_EQ(Gxpk({"list", "--key", kKey, pak}).status, 1);
}

}  // namespace
