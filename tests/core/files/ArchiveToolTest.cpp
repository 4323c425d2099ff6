/*
 * Drives the gxpk tool in-process through RunGxpk, capturing its output and error text, and checks
 * build, list, cat and keygen against folders laid out under temporary directories. Exit status 0
 * means success, 1 means the tool refused a key, a folder or an input, and 2 means the command
 * line itself was wrong. Each test gets a fresh TempFolder holding a small game tree from SetUp.
 * FolderCase tables describe other trees, built one per case, with their expected status, error
 * text and archive contents.
 */
#include "tools/gxpk/lib/GxpkCommand.h"

#include "core/files/PathHash.h"
#include "tests/core/files/ArchiveFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// This is the same key file that Fixture::TestKey loads.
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

// Nine bytes hold eight zero-padded lowercase hex digits plus the terminator; list prints hashes
// in this form.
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
        // The tree has a 3-byte boot.nut two folders down and a 1-byte readme.txt at its top. pak
        // names the output path but is not created here.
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
    // The game folder itself is the root, so archive paths are relative to it, such as
    // data/script/boot.nut.
    ASSERT_EQ(Gxpk({"build", "--key", kKey, "--out", pak, folder.File("game")}).status, 0);

    const ToolRun list = Gxpk({"list", "--key", kKey, pak});
    ASSERT_EQ(list.status, 0);
    // Entries come in path-hash order; a file in the top folder has no directory list to name it.
    std::vector<std::string> expected = {HashText("data/script/boot.nut") + " 3 boot.nut", HashText("readme.txt") + " 1"};
    // Compares the same hashes the tool sorts by, so the expected order does not depend on which
    // path hashes lower.
    if (GX4::HashPath(std::string("readme.txt")) < GX4::HashPath(std::string("data/script/boot.nut")))
        std::swap(expected[0], expected[1]);
    EXPECT_EQ(list.out, expected[0] + "\n" + expected[1] + "\n");

    const ToolRun cat = Gxpk({"cat", "--key", kKey, pak, "data/script/boot.nut"});
    EXPECT_EQ(cat.status, 0);
    EXPECT_EQ(cat.out, "ok\n");
    // Asking for a path the archive lacks gives status 1.
    EXPECT_EQ(Gxpk({"cat", "--key", kKey, pak, "data/none.nut"}).status, 1);
}

TEST_F(ArchiveToolTest, Refusals)
{
    {
        // The inner scope closes the stream, so the key file is complete before build reads it.
        std::ofstream publicOnly(folder.File("public.key"));
        publicOnly << "# public half only\nmodulus = c5\nexponent = 10001\n";
    }
    // A key file with only the public half cannot sign: the build fails, names the reason, and
    // leaves no archive behind.
    const ToolRun build = Gxpk({"build", "--key", folder.File("public.key"), "--out", pak, folder.File("game")});
    EXPECT_EQ(build.status, 1);
    EXPECT_NE(build.err.find("no private key"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(pak));

    std::filesystem::create_directory(folder.Path() / "empty");
    // An empty folder, a missing key file and a non-archive given to list are refusals, status 1.
    EXPECT_EQ(Gxpk({"build", "--key", kKey, "--out", pak, folder.File("empty")}).status, 1);
    EXPECT_EQ(Gxpk({"build", "--key", folder.File("missing.key"), "--out", pak, folder.File("game")}).status, 1);
    EXPECT_EQ(Gxpk({"list", "--key", kKey, folder.File("game/readme.txt")}).status, 1);
    // An unknown command, an option without its value, a non-numeric bit count and a stray --keys
    // option are usage errors, status 2.
    EXPECT_EQ(Gxpk({"frobnicate"}).status, 2);
    EXPECT_EQ(Gxpk({"list", "--key"}).status, 2);
    EXPECT_EQ(Gxpk({"keygen", "--out", folder.File("k.key"), "--bits", "many"}).status, 2);
    EXPECT_EQ(Gxpk({"build", "--key", kKey, "--out", pak, "--keys", kKey, folder.File("game")}).status, 2);
}

// A folder as the test lays it out: files (path, content), links (path, target) and what the
// build of its "tree" folder gives: the exit status, text its error must hold, and members
// (path, content) the archive must hold.
struct FolderCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::pair<std::string, std::string>> links;
    int status;
    std::vector<std::string> errorHolds;
    std::vector<std::pair<std::string, std::string>> members;
    // The default lets every case except the FIFO one leave this out.
    std::vector<std::string> fifos = {};
};

TEST_F(ArchiveToolTest, StoresEveryFileUnderItsOwnPathOrFails)
{
    const std::vector<FolderCase> cases = {
        {"names differing only in case", {{"tree/README.txt", "a"}, {"tree/Readme.txt", "b"}}, {}, 1,
         {"README.txt, Readme.txt: one archive path"}, {}},
        {"names code page 932 cannot hold", {{"tree/\xC3\x84main.go", "a"}, {"tree/\xC3\x96main.go", "b"}, {"tree/ok.txt", "c"}}, {}, 1,
         {"\xC3\x84main.go: a name with characters code page 932", "\xC3\x96main.go: a name with characters"}, {}},
        {"a backslash in a name", {{"tree/a\\b.txt", "a"}, {"tree/a/b.txt", "b"}}, {}, 1, {"a\\b.txt: a backslash"}, {}},
        {"a top-level name read as a hash", {{"tree/?abcd.txt", "a"}}, {}, 1, {"?abcd.txt: a name starting with '?'"}, {}},
        {"a path too long to hash", {{"tree/" + std::string(200, 'd') + "/" + std::string(100, 'f'), "a"}}, {}, 1,
         {"a path of 301 bytes"}, {}},
        {"Japanese names", {{"tree/\xE3\x81\xAF\xE3\x81\x98\xE3\x82\x81/\xE8\xA1\xA8.txt", "a"}}, {}, 0, {},
         {{"\x82\xCD\x82\xB6\x82\xDF/\x95\x5C.txt", "a"}}},
        {"a linked file under the link's name",
         {{"tree/fonts/real.ttf", "font"}},
         {{"tree/fonts/alias.ttf", "real.ttf"}, {"tree/outside.txt", "../elsewhere.txt"}}, 0, {},
         {{"fonts/real.ttf", "font"}, {"fonts/alias.ttf", "font"}, {"outside.txt", "far"}}},
        {"a linked folder entered", {{"shared/a.ttf", "A"}, {"shared/sub/b.ttf", "B"}}, {{"tree/fonts", "../shared"}}, 0, {},
         {{"fonts/a.ttf", "A"}, {"fonts/sub/b.ttf", "B"}}},
        {"a link loop", {{"tree/sub/a.txt", "a"}}, {{"tree/sub/back", ".."}}, 1, {"sub/back: a link loop"}, {}},
        {"a link to nothing", {{"tree/a.txt", "a"}}, {{"tree/gone.txt", "missing.txt"}}, 1, {"gone.txt: a link to nothing"}, {}},
        {"a FIFO and a link to a device", {{"tree/a.txt", "a"}}, {{"tree/sub/null", "/dev/null"}}, 1,
         {"sub/null: a character device, not a file", "pipe: a FIFO, not a file"}, {}, {"tree/pipe"}},
    };
    // Each case gets its own root, and elsewhere.txt ("far") lies outside tree, so the
    // "../elsewhere.txt" link from tree resolves to it.
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture::TempFolder root;
        std::filesystem::create_directories(root.Path() / "tree");
        Fixture::WriteFile(root.File("elsewhere.txt"), {'f', 'a', 'r'});
        for (const auto& [path, content] : c.files) {
            std::filesystem::create_directories((root.Path() / path).parent_path());
            Fixture::WriteFile(root.File(path), std::vector<std::uint8_t>(content.begin(), content.end()));
        }
        for (const auto& [path, target] : c.links) {
            std::filesystem::create_directories((root.Path() / path).parent_path());
            // The target is stored exactly as given, so relative targets resolve from the link's
            // own folder.
            std::filesystem::create_symlink(target, root.Path() / path);
        }
        for (const std::string& path : c.fifos)
            ASSERT_EQ(::mkfifo(root.File(path).c_str(), 0600), 0) << path;
        const std::string out = root.File("out.pak");

        const ToolRun build = Gxpk({"build", "--key", kKey, "--out", out, root.File("tree")});
        EXPECT_EQ(build.status, c.status) << build.err;
        for (const std::string& text : c.errorHolds)
            EXPECT_NE(build.err.find(text), std::string::npos) << build.err;
        // A failed build must not leave a partial archive at the output path.
        if (c.status != 0) {
            EXPECT_FALSE(std::filesystem::exists(out));
            continue;
        }
        const ToolRun list = Gxpk({"list", "--key", kKey, out});
        // list prints one line per entry, so the line count must equal the expected member count.
        // Members are looked up by the archive path in the table, which in the Japanese case is
        // not the UTF-8 name used on disk.
        EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), static_cast<long>(c.members.size())) << list.out;
        for (const auto& [path, content] : c.members)
            EXPECT_EQ(Gxpk({"cat", "--key", kKey, out, path}).out, content) << path;
    }
}

TEST_F(ArchiveToolTest, KeyGenMakesAWorkingPair)
{
    const std::string key = folder.File("new.key");
    // The new 512-bit pair must both sign a build and read it back.
    ASSERT_EQ(Gxpk({"keygen", "--out", key, "--bits", "512"}).status, 0);
    ASSERT_EQ(Gxpk({"build", "--key", key, "--out", pak, folder.File("game")}).status, 0);
    EXPECT_EQ(Gxpk({"cat", "--key", key, pak, "readme.txt"}).out, "r");
    // The repository's key does not read it.
    EXPECT_EQ(Gxpk({"list", "--key", kKey, pak}).status, 1);
}

}  // namespace
