/*
 * Checks that RunFile reports a failure as "probe.nut:line: message". Each case's source is
 * written as probe.nut into a fresh temporary folder and run in a default machine. The folder is
 * then deleted and the returned text compared. The cases cover a pass, a failed CheckEqual, a
 * throw inside a function and a compile error.
 */
#include "tests/scripts/ScriptTestMachine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

struct RunnerCase {
    const char* name;
    const char* source;
    const char* failure;
};

class ScriptRunnerTest : public ::testing::TestWithParam<RunnerCase> {};

// Failures name the script file and the line in it, also when the check sits in a helper.
TEST_P(ScriptRunnerTest, ReportsFileAndLine)
{
    // The random number keeps concurrent runs from sharing a folder. The name probe.nut is what
    // every expected failure text begins with.
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("vireo-runner-" + std::to_string(std::random_device{}())) / "probe.nut";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << GetParam().source;
    std::string failure;
    {
        // Scoped so the machine's destructor restores the working directory and removes its own
        // scratch folder before the probe folder is deleted.
        ScriptTests::ScriptTestMachine machine;
        failure = machine.RunFile(file);
    }
    std::filesystem::remove_all(file.parent_path());
    EXPECT_EQ(failure, GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptRunnerTest,
    ::testing::Values(RunnerCase{"passing", "local a = 1;\nCheckEqual(a, 1);\n", ""},
                      RunnerCase{"check", "local a = 1;\n\nCheckEqual(a, 2);\n", "probe.nut:3: expected 2, got 1"},
                      RunnerCase{"throw", "function f() {\n  throw \"stop\";\n}\nf();\n", "probe.nut:2: stop"},
                      RunnerCase{"compile", "local a = ;\n", "probe.nut:1: expression expected"}),
    [](const ::testing::TestParamInfo<RunnerCase>& info) { return std::string(info.param.name); });

}  // namespace
