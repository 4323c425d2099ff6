/*
 * Checks the profile (INI) reader in two ways. A table of text cases runs through
 * Host::FindProfileValue. A fixture writes a real file, which GetPrivateProfileIntA and
 * GetPrivateProfileStringA then read. The table fixes the parsing rules: case-blind names, trimmed
 * blanks, one stripped pair of quotes, first key and first section winning, and a byte order mark
 * skipped only at the very start. The file tests fix how a number is taken from a value and how a
 * string is cut to fit the caller's buffer.
 */
#include "host/os/Profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <fstream>
#include <optional>
#include <string>

namespace {

// One table row; name becomes the test's suffix, and an empty expected (nullopt) means the key
// must not be found, unlike an empty string, which means the key is present with no value.
struct ProfileCase {
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    std::optional<std::string> expected;
};

class FindProfileValueTest : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(FindProfileValueTest, FollowsTheProfileRules)
{
    EXPECT_EQ(Host::FindProfileValue(GetParam().text, GetParam().section, GetParam().key), GetParam().expected);
}

// Compare no_equals with comment: a key line without '=' still counts as present with an empty
// value, while a line starting with ';' is skipped entirely.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindProfileValueTest,
    ::testing::Values(
        ProfileCase{"plain", "[a]\nk=v\n", "a", "k", "v"},
        ProfileCase{"case", "[Section]\nKey=v\n", "SECTION", "key", "v"},
        ProfileCase{"blanks", "  [ a ]  \r\n  k  =  v w  \r\n", "a", "k", "v w"},
        ProfileCase{"double_quotes", "[a]\nk=\" v \"\n", "a", "k", " v "},
        ProfileCase{"single_quotes", "[a]\nk=' v '\n", "a", "k", " v "},
        ProfileCase{"unmatched_quote", "[a]\nk=\"v\n", "a", "k", "\"v"},
        ProfileCase{"first_key_wins", "[a]\nk=1\nk=2\n", "a", "k", "1"},
        ProfileCase{"first_section_wins", "[a]\nk=1\n[A]\nk=2\n", "a", "k", "1"},
        ProfileCase{"other_section", "[a]\nk=1\n[b]\n", "b", "k", std::nullopt},
        ProfileCase{"before_any_section", "k=1\n[a]\n", "a", "k", std::nullopt},
        ProfileCase{"comment", "[a]\n;k=1\n", "a", "k", std::nullopt},
        ProfileCase{"no_equals", "[a]\nk\n", "a", "k", ""},
        ProfileCase{"equals_in_value", "[a]\nk=x=y\n", "a", "k", "x=y"},
        ProfileCase{"unclosed_header", "[a\nk=1\n", "a", "k", "1"},
        ProfileCase{"missing_section", "[a]\nk=1\n", "z", "k", std::nullopt},
        ProfileCase{"empty_text", "", "a", "k", std::nullopt},
        ProfileCase{"byte_order_mark", "\xEF\xBB\xBF[a]\nk=v\n", "a", "k", "v"},
        ProfileCase{"byte_order_mark_later_kept", "[b]\n\xEF\xBB\xBF[a]\nk=1\n", "a", "k", std::nullopt},
        ProfileCase{"byte_order_mark_in_value_kept", "[a]\nk=\xEF\xBB\xBFv\n", "a", "k", "\xEF\xBB\xBFv"}),
    [](const ::testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.name); });

class ProfileFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random number in the folder name keeps separate runs from sharing a folder; TearDown
        // removes the folder with everything in it.
        folder_ = std::filesystem::temp_directory_path() / ("vireo-profile-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder_);
        file_ = (folder_ / "test.ini").string();
        // big is 4294967297, that is 2^32 + 1, which the integer test expects to read back as 1,
        // its low 32 bits.
        std::ofstream(file_) << "[n]\ndec=42\nneg=-3\nhex=0x1F\nlead=7up\nword=abc\nempty=\nbig=4294967297\n";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
    std::string file_;
};

TEST_F(ProfileFileTest, IntegersTakeTheLeadingNumber)
{
    // The number comes from the value's leading characters: "7up" gives 7, "0x1F" gives 31 and
    // "abc" gives 0, while an empty value or a missing key gives the default 99.
    const struct {
        const char* key;
        std::int32_t expected;
    } cases[] = {{"dec", 42}, {"neg", -3}, {"hex", 31}, {"lead", 7}, {"word", 0}, {"empty", 99}, {"none", 99},
                 {"big", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<std::int32_t>(GetPrivateProfileIntA("n", c.key, 99, file_.c_str())), c.expected) << c.key;
    // A file that does not exist also yields the default.
    EXPECT_EQ(GetPrivateProfileIntA("n", "dec", 99, (folder_ / "missing.ini").string().c_str()), 99u);
}

TEST_F(ProfileFileTest, AByteOrderMarkBeforeTheFirstSectionIsSkipped)
{
    // Binary mode keeps the CRLF endings as written, so the read of "value" shows the mark skipped
    // and the carriage return dropped.
    std::ofstream(file_, std::ios::binary) << "\xEF\xBB\xBF[first]\r\nname=value\r\n";
    char buffer[16] = {};
    EXPECT_EQ(GetPrivateProfileStringA("first", "name", "", buffer, sizeof buffer, file_.c_str()), 5u);
    EXPECT_STREQ(buffer, "value");
}

TEST_F(ProfileFileTest, StringsAreCutToTheBuffer)
{
    char buffer[4] = {};
    // The returned count excludes the terminator: a 4-byte buffer holds 3 characters plus NUL, so
    // "4294967297" comes back as "429".
    EXPECT_EQ(GetPrivateProfileStringA("n", "big", "", buffer, sizeof buffer, file_.c_str()), 3u);
    EXPECT_STREQ(buffer, "429");
    // The default "ab  " loses its trailing blanks before it is copied, giving 2 even though 3
    // characters would fit.
    EXPECT_EQ(GetPrivateProfileStringA("n", "none", "ab  ", buffer, sizeof buffer, file_.c_str()), 2u);
    EXPECT_STREQ(buffer, "ab");
    // A null default yields an empty string and a count of 0.
    EXPECT_EQ(GetPrivateProfileStringA("n", "none", nullptr, buffer, sizeof buffer, file_.c_str()), 0u);
    EXPECT_STREQ(buffer, "");
}

}  // namespace
