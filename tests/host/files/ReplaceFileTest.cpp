#include "host/files/ReplaceFile.h"

#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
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
