// A search lists what the folder's listing gives and matches it by characters: ア.csv does not
// find ヂ.csv, '?' finds a two-byte name, and names code page 932 cannot spell are not listed
// (three files é.csv, 😀.csv and ?.csv list one name, ?.csv).

#include "host/win32/FindFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct SearchCase {
    const char* label;
    std::string pattern;             // code page 932, after the folder
    std::vector<std::string> found;  // code page 932, in order
};

void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.label; }

class FindFileTest : public ::testing::TestWithParam<SearchCase> {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("vireo-find-" + std::to_string(::getpid()) + "-" +
                                               std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (const char* name : {"ア.csv", "ヂ.csv", "é.csv", "😀.csv", "?.csv", "表.txt"})
            std::ofstream(folder_ / name) << name;
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_P(FindFileTest, FindsByCharacters)
{
    const SearchCase& c = GetParam();
    const std::string pattern = folder_.string() + "/" + c.pattern;
    Host::WIN32_FIND_DATAA data;
    std::vector<std::string> found;
    const Host::HANDLE find = Host::FindFirstFileA(pattern.c_str(), &data);
    if (find != Host::INVALID_HANDLE_VALUE) {
        do
            found.push_back(data.cFileName);
        while (Host::FindNextFileA(find, &data));
        Host::FindClose(find);
    }
    EXPECT_EQ(found, c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindFileTest,
    ::testing::Values(SearchCase{"KatakanaA", "\x83\x41.csv", {"\x83\x41.csv"}},
                      SearchCase{"KatakanaDi", "\x83\x61.csv", {"\x83\x61.csv"}},
                      SearchCase{"OneCharacter", "?.csv", {"?.csv", "\x83\x41.csv", "\x83\x61.csv"}},
                      SearchCase{"TwoCharacters", "??.csv", {}},
                      SearchCase{"AllCsv", "*.csv", {"?.csv", "\x83\x41.csv", "\x83\x61.csv"}},
                      SearchCase{"SecondByteBackslash", "\x95\x5C.*", {"\x95\x5C.txt"}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return info.param.label; });

}  // namespace
