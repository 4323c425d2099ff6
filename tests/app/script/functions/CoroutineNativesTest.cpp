// Natives that build or walk nested values, called from a coroutine: a coroutine's stack has only
// a small slack beyond its frame, so each must make room for what it pushes (or raise a script
// error), with deep and wide data alike.
#include "app/system/System.h"
#include "tests/app/support/OrreryMachine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

// One native call run in a coroutine, and the text its result should turn into.
struct CoroutineCase {
    const char* name;
    // Runs in the coroutine; FOLDER stands for a temporary folder's path.
    const char* body;
    // The result's tostring. A raised error comes back as "error: " followed by the error, as
    // RunInCoroutine returns it.
    const char* expected;
};

class CoroutineNativesTest : public ::testing::TestWithParam<CoroutineCase> {
protected:
    // The depth of the chain of "d" folders. The EnumFile cases expect 122: one level for deep,
    // 120 for the d levels and one for leaf.txt.
    static constexpr int kDeepFolders = 120;

    void SetUp() override
    {
        // The pid and a random number make the folder name unique per run.
        folder_ = std::filesystem::temp_directory_path() /
                  ("vireo-coroutine-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
        std::filesystem::path deep = folder_ / "deep";
        for (int level = 0; level < kDeepFolders; ++level)
            deep /= "d";
        std::filesystem::create_directories(deep);
        std::ofstream(deep / "leaf.txt") << "x";
        std::ofstream csv(folder_ / "wide.csv");
        // Two header lines, then rows r0 to r1999. The CSV cases expect 2000 entries with r1999.v
        // equal to 1999, so the headers do not count as rows.
        csv << "key,v\ntype,i\n";
        for (int row = 0; row < 2000; ++row)
            csv << "r" << row << "," << row << "\n";
        // Closed here so that every row is flushed before a native reads the file.
        csv.close();
        system_ = Orrery::System::Create();
        // The natives are reached through the machine's orrery table, so the system must be
        // attached before any case runs.
        system_->AttachScriptTable(machine_.Orrery());
        // Depth follows the first entry's child to count levels. Nest wraps the leaf table once
        // per level, and each level also carries a small nested array, so the value is wide as
        // well as deep. Unnest answers "levels:leaf", so Nest(60) gives "60:7".
        machine_.Run("function Depth(list) { local n = 0; while (list != null && list.len() > 0) {"
                     " list = list[0].child; ++n; } return n; }"
                     "function Nest(levels) { local t = { leaf = 7 }; for (local i = 0; i < levels; ++i)"
                     " t = { inner = t, wide = [1, 2, [3, [4]]] }; return t; }"
                     "function Unnest(t) { local n = 0; while (\"inner\" in t) { t = t.inner; ++n; } return n + \":\" + t.leaf; }");
    }

    void TearDown() override
    {
        // Released before the folder is removed.
        system_->Release();
        std::filesystem::remove_all(folder_);
    }

    // Replaces each FOLDER with the folder's path. It then runs the body inside
    // newthread(...).call(), so the natives push onto a coroutine's stack, and it catches errors
    // into text. A result that is not a string gives "<no result>".
    std::string RunInCoroutine(std::string body)
    {
        const std::string marker = "FOLDER";
        for (std::size_t at = body.find(marker); at != std::string::npos; at = body.find(marker, at))
            body.replace(at, marker.size(), folder_.string());
        const std::string source = "(function() { try { return (newthread(function() { " + body +
                                   " }).call()).tostring(); } catch (e) { return \"error: \" + e; } })()";
        const Sqrat::Object value = machine_.Evaluate(source);
        return value.GetType() == OT_STRING ? value.Cast<std::string>() : "<no result>";
    }

    std::filesystem::path folder_;
    OrreryMachine machine_;
    std::shared_ptr<Orrery::System> system_;
};

TEST_P(CoroutineNativesTest, BuildsDeepAndWideValues)
{
    // A crash or a wrong value shows as a mismatch with the expected text, because RunInCoroutine
    // always returns a string.
    EXPECT_EQ(RunInCoroutine(GetParam().body), GetParam().expected);
}

// The folder walk is 1 (deep) + 120 levels of d + the file.
INSTANTIATE_TEST_SUITE_P(
    Natives, CoroutineNativesTest,
    ::testing::Values(
        CoroutineCase{"EnumFileOfADeepFolder", "return Depth(orrery.EnumFile(@\"FOLDER\", null));", "122"},
        CoroutineCase{"EnumFileWithAPattern", "return Depth(orrery.EnumFile(@\"FOLDER\", \".*leaf\\\\.txt\"));", "122"},
        CoroutineCase{"SaveTableAndLoadTableOfDeepNesting",
                      "local ok = orrery.SaveTable(@\"FOLDER/deep.tbl\", Nest(60)); local t = {};"
                      " return ok + \":\" + orrery.LoadTable(@\"FOLDER/deep.tbl\", t) + \":\" + Unnest(t);",
                      "true:true:60:7"},
        CoroutineCase{"SaveTableRefusesNestingPastItsLimit",
                      "return orrery.SaveTable(@\"FOLDER/too-deep.tbl\", Nest(70));", "false"},
        CoroutineCase{"LoadCsvToTableOfManyRows",
                      "local t = {}; local ok = orrery.LoadCSVtoTable(@\"FOLDER/wide.csv\", t);"
                      " return ok + \":\" + t.len() + \":\" + t.r1999.v;",
                      "true:2000:1999"},
        CoroutineCase{"LoadCsvToArrayOfManyRows",
                      "local a = []; local ok = orrery.LoadCSVtoArray(@\"FOLDER/wide.csv\", a);"
                      " return ok + \":\" + a.len();",
                      "true:2000"}),
    [](const ::testing::TestParamInfo<CoroutineCase>& info) { return std::string(info.param.name); });

}  // namespace
