#include "support/zan/HostMachine.h"
#include "tests/support/NonTextPaths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ::Testing::NonTextPath;

class CsvNonTextPathTest : public ::testing::TestWithParam<NonTextPath> {};

// CSV.Save given a value that is no text writes no file under its string form and answers
// false; Load answers false and leaves the table empty, as for a file it cannot open.
TEST_P(CsvNonTextPathTest, SaveWritesNoFileAndLoadFindsNone)
{
    const ::Testing::ScratchCurrentFolder folder("zan-csv-path");
    Zan::Testing::HostMachine machine;
    const std::string value = GetParam().script;
    ASSERT_EQ(machine.Run("local table = libzan.CSV(); table.Set(0, 0, \"cell\");"
                          "saved <- table.Save(" + value + ");"
                          "loaded <- table.Load(" + value + ");"
                          "rows <- table.GetRowCount();"),
              "");
    EXPECT_FALSE(machine.Get<bool>("saved"));
    EXPECT_FALSE(machine.Get<bool>("loaded"));
    EXPECT_EQ(machine.Get<int>("rows"), 0);
    EXPECT_EQ(folder.Entries(), "");
}

INSTANTIATE_TEST_SUITE_P(Values, CsvNonTextPathTest, ::testing::ValuesIn(::Testing::kNonTextPaths),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
