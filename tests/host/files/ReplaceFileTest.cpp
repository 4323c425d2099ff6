#include "host/files/ReplaceFile.h"

#include "host/text/LoosePath.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A save through symbolic links: links[i] is made with its text ('@' standing for the test's
// folder), then "dl2.tbl" is saved; the bytes land at end (relative to the folder) or, when end
// is empty, the save is refused.
struct LinkCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;
    std::string end;
};

const LinkCase kLinkCases[] = {
    {"RelativeDangling", {{"dl2.tbl", "sub/new-by-link.tbl"}}, "sub/new-by-link.tbl"},
    {"AbsoluteDangling", {{"dl2.tbl", "@/sub/new-by-link.tbl"}}, "sub/new-by-link.tbl"},
    {"ChainOfTwo", {{"dl2.tbl", "sub/hop.tbl"}, {"sub/hop.tbl", "../end.tbl"}}, "end.tbl"},
    {"Loop", {{"dl2.tbl", "sub/hop.tbl"}, {"sub/hop.tbl", "../dl2.tbl"}}, ""},
    {"FolderAtTheEndMissing", {{"dl2.tbl", "none/new.tbl"}}, ""},
};

class SaveThroughLinkTest : public ::testing::TestWithParam<LinkCase> {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("vireo-replace-" + std::to_string(::getpid()) + "-" + GetParam().name);
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "sub");
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST_P(SaveThroughLinkTest, WritesWhereAPlainWriteWouldAndKeepsTheLinks)
{
    const LinkCase& c = GetParam();
    for (const auto& [link, text] : c.links) {
        std::string target = text;
        if (!target.empty() && target.front() == '@')
            target = dir_.string() + target.substr(1);
        fs::create_symlink(target, dir_ / link);
    }
    const std::string bytes = "a=1\n";
    const bool saved = Host::ReplaceFileWhole((dir_ / "dl2.tbl").string(), bytes.data(), bytes.size());
    EXPECT_EQ(saved, !c.end.empty());
    EXPECT_EQ(Host::MayWriteFile((dir_ / "dl2.tbl").string()), !c.end.empty());
    for (const auto& [link, text] : c.links)
        EXPECT_TRUE(fs::is_symlink(dir_ / link)) << link << " is no longer a link";
    if (!c.end.empty()) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / c.end))) << c.end;
        EXPECT_EQ(Read(dir_ / c.end), bytes);
        EXPECT_EQ(Read(dir_ / "dl2.tbl"), bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, SaveThroughLinkTest, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return Testing::CaseName(info.param.name); });

}  // namespace

namespace {

// A save under a name no file can have (the folder itself, its parent, a name ending in a
// separator, one longer than the file system takes) is refused before anything is made: the
// folder sees no change at all. Names are as a script gives them, backslashes included.
struct RefusedName {
    const char* name;
    std::string saved;  // relative to the test's folder
};

const RefusedName kRefusedNames[] = {
    {"TheFolder", "."},
    {"ItsParent", "sub/.."},
    {"TheFolderBySeparator", "sub/"},
    {"TheFolderByBackslash", "sub\\"},
    {"AFolderThere", "sub"},
    {"AMissingFolderBySeparator", "new/"},
    {"LongerThanTheFileSystemTakes", std::string(5000, 'n')},
    {"LongLastPart", "sub/" + std::string(300, 'n') + ".tbl"},
};

class RefusedNameTest : public ::testing::TestWithParam<RefusedName> {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("vireo-refused-" + std::to_string(::getpid()) + "-" + GetParam().name);
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "sub");
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_P(RefusedNameTest, TouchesNothing)
{
    const RefusedName& c = GetParam();
    const int queue = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(queue, 0);
    constexpr std::uint32_t kAnyChange = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE;
    ASSERT_GE(inotify_add_watch(queue, dir_.c_str(), kAnyChange), 0);
    ASSERT_GE(inotify_add_watch(queue, (dir_ / "sub").c_str(), kAnyChange), 0);
    const std::optional<std::string> disk = Host::MapLoosePath((dir_.string() + "/" + c.saved).c_str());
    const std::string bytes = "a=1\n";
    if (disk) {
        EXPECT_FALSE(Host::MayWriteFile(*disk));
        EXPECT_FALSE(Host::ReplaceFileWhole(*disk, bytes.data(), bytes.size()));
    }
    alignas(inotify_event) char events[4096];
    const ssize_t told = ::read(queue, events, sizeof events);
    ::close(queue);
    EXPECT_LE(told, 0) << "the folder saw a change";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
}

INSTANTIATE_TEST_SUITE_P(Names, RefusedNameTest, ::testing::ValuesIn(kRefusedNames),
                         [](const ::testing::TestParamInfo<RefusedName>& info) { return Testing::CaseName(info.param.name); });

}  // namespace
