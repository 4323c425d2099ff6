/*
 * Checks that ScriptErrorLog collapses repeated error reports into counts. Each case feeds timed
 * Reports to a log writing through Collect into gWritten (a null text means Flush), then compares
 * what was written. The first report of a text is written whole, and repeats only print their
 * first line with the count. That count is printed on Flush, when a different text arrives, or
 * after a second has passed. In once_a_second, 500 and 1000 give "2 more times" at 1000, and 1500,
 * 1900 and 2000 give "3 more times" at 2000.
 */
#include "core/script/ScriptErrorLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Clock = Orrery::ScriptErrorLog::Clock;
using std::chrono::milliseconds;

// Global because Collect is a plain function with no context; each test clears it before use.
std::string gWritten;

void Collect(const std::string& text)
{
    gWritten += text;
}

struct Report {
    int atMs;
    const char* text;  // null: Flush
};

struct LogCase {
    const char* name;
    std::vector<Report> reports;
    const char* expected;
};

class ScriptErrorLogTest : public ::testing::TestWithParam<LogCase> {};

TEST_P(ScriptErrorLogTest, PrintsRepeatsAsCounts)
{
    gWritten.clear();
    Orrery::ScriptErrorLog log(&Collect);
    const Clock::time_point start = Clock::now();
    for (const Report& report : GetParam().reports) {
        if (report.text == nullptr)
            log.Flush();
        else
            log.Report(report.text, start + milliseconds(report.atMs));
    }
    EXPECT_EQ(gWritten, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptErrorLogTest,
    ::testing::Values(
        LogCase{"once", {{0, "a\nstack\n"}, {0, nullptr}}, "a\nstack\n"},
        LogCase{"counted_until_flush", {{0, "a\nstack\n"}, {16, "a\nstack\n"}, {33, "a\nstack\n"}, {50, nullptr}},
                "a\nstack\na (2 more times)\n"},
        LogCase{"once_a_second",
                {{0, "a\n"}, {500, "a\n"}, {1000, "a\n"}, {1500, "a\n"}, {1900, "a\n"}, {2000, "a\n"}, {2100, nullptr}},
                "a\na (2 more times)\na (3 more times)\n"},
        LogCase{"change_prints_the_count_first",
                {{0, "a\n"}, {16, "a\n"}, {33, "b\n"}, {50, "a\n"}, {60, nullptr}},
                "a\na (1 more time)\nb\na\n"},
        LogCase{"flush_twice_prints_once", {{0, "a\n"}, {1, "a\n"}, {2, nullptr}, {3, nullptr}}, "a\na (1 more time)\n"}),
    [](const ::testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

}  // namespace
