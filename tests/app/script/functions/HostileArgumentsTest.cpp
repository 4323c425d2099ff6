// Script functions given what a careless or hostile script passes them: folders and devices for
// files, patterns that would exhaust the matcher's stack, link farms, and values that are not
// text where a path is wanted. Each must answer its failure result or a script error, quickly.
#include "app/game/AppState.h"
#include "app/script/functions/root/RootFunctions.h"
#include "app/system/System.h"
#include "tests/app/support/OrreryMachine.h"
#include "tests/support/MachinePace.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

class HostileArgumentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = std::filesystem::temp_directory_path() /
                  ("vireo-hostile-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder_);
        system_ = Orrery::System::Create();
        system_->AttachScriptTable(machine_.Orrery());
    }

    void TearDown() override
    {
        system_->Release();
        std::filesystem::remove_all(folder_);
    }

    std::string Text(const std::string& expression)
    {
        const Sqrat::Object value = machine_.Evaluate("(" + expression + ").tostring()");
        return value.GetType() == OT_STRING ? value.Cast<std::string>() : "<error>";
    }

    // The text of the error the statement raises, or "" when it raises none.
    std::string ErrorOf(const std::string& statement)
    {
        return Text("(function() { try { " + statement + "; } catch (e) { return e; } return \"\"; })()");
    }

    // The profile functions take names relative to the current folder.
    static std::string RelativeToCurrent(const std::filesystem::path& target)
    {
        return std::filesystem::relative(target, std::filesystem::current_path()).string();
    }

    std::filesystem::path folder_;
    OrreryMachine machine_;
    std::shared_ptr<Orrery::System> system_;
};

TEST_F(HostileArgumentsTest, ProfileReadsOfThingsThatAreNotIniFilesGiveTheDefault)
{
    const std::filesystem::path fifo = folder_ / "pipe.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path huge = folder_ / "huge.ini";
    {
        std::ofstream(huge) << "[s]\nk=5\n";
        std::filesystem::resize_file(huge, (16u << 20) + 1);
    }
    const std::string files[] = {"", ".", folder_.string(), RelativeToCurrent(folder_), RelativeToCurrent("/dev/zero"),
                                 RelativeToCurrent(fifo), RelativeToCurrent(huge)};
    for (const std::string& file : files) {
        EXPECT_EQ(Text("orrery.GetPrivateProfileInt(\"s\", \"k\", 7, @\"" + file + "\")"), "7") << file;
        EXPECT_EQ(Text("orrery.GetPrivateProfileString(\"s\", \"k\", \"d\", @\"" + file + "\")"), "d") << file;
    }
    // A readable file still answers.
    std::ofstream(folder_ / "good.ini") << "[s]\nk=5\n";
    EXPECT_EQ(Text("orrery.GetPrivateProfileInt(\"s\", \"k\", 7, @\"" + RelativeToCurrent(folder_ / "good.ini") + "\")"),
              "5");
}

TEST_F(HostileArgumentsTest, EnumFileRefusesPatternsTooBigForTheMatcher)
{
    std::ofstream(folder_ / "a.txt") << "x";
    const std::string list = "orrery.EnumFile(@\"" + folder_.string() + "\", ";
    const std::string invalid = ErrorOf(list + "\"(\")");
    ASSERT_NE(invalid, "");
    const std::string refusal = invalid.substr(0, invalid.find('('));
    const std::string patterns[] = {std::string(100000, 'a'), std::string(10000, '(') + std::string(10000, ')'),
                                    std::string(4097, '.'), std::string(65, '(') + std::string(65, ')')};
    for (const std::string& pattern : patterns)
        EXPECT_EQ(ErrorOf(list + "\"" + pattern + "\")").substr(0, refusal.size()), refusal) << pattern.size();
    // The largest accepted forms still work.
    std::string longest;
    while (longest.size() < 4096)
        longest += ".*";
    EXPECT_EQ(Text(list + "\"" + longest + "\").len()"), "1");
    EXPECT_EQ(Text(list + "\"" + std::string(64, '(') + ".*" + std::string(64, ')') + "\").len()"), "1");
}

TEST_F(HostileArgumentsTest, EnumFileMatchesLongPathsAndGivesUpOnRunawayPatterns)
{
    // A file about 4 KB deep: a matcher that recurses a frame a character runs out of stack.
    std::filesystem::path deep = folder_;
    while (deep.string().size() < 3700)
        deep /= std::string(240, 'd');
    std::filesystem::create_directories(deep);
    std::ofstream(deep / "x.txt") << "x";
    // A name on which each further 'a' doubles the ways a backtracking matcher tries.
    std::ofstream(folder_ / std::string(40, 'a')) << "a";
    const std::string list = "orrery.EnumFile(@\"" + folder_.string() + "\", ";
    std::string found = list + "@\"(.|\n)*x\\.txt\")";
    for (std::filesystem::path at = folder_; at != deep; at /= std::string(240, 'd'))
        found += "[0].child";
    EXPECT_EQ(Text(found + "[0].name"), "x.txt");

    TestSupport::PacedLimit paced;
    const auto start = std::chrono::steady_clock::now();
    const std::string tooComplex = "EnumFile: pattern too complex to match (";
    for (const char* pattern : {".*/(a|aa)*c", "(.*)*a", ".*.*.*.*a"})
        EXPECT_EQ(ErrorOf(list + "@\"" + pattern + "\")").substr(0, tooComplex.size()), tooComplex) << pattern;
    EXPECT_LT(std::chrono::steady_clock::now() - start, paced.Limit(std::chrono::seconds(0), std::chrono::seconds(60)));
    // The machine goes on as before.
    EXPECT_EQ(Text(list + "@\".*/a+\").len()"), "2");
}

TEST_F(HostileArgumentsTest, EnumFileListsEachFolderOncePerWalk)
{
    // Each level holds two links to the next: followed blindly, the walk doubles per level.
    constexpr int kLevels = 16;
    for (int level = 0; level < kLevels; ++level)
        std::filesystem::create_directories(folder_ / ("level" + std::to_string(level)));
    for (int level = 0; level + 1 < kLevels; ++level) {
        const std::filesystem::path next = folder_ / ("level" + std::to_string(level + 1));
        for (const char* name : {"left", "right"})
            std::filesystem::create_directory_symlink(next, folder_ / ("level" + std::to_string(level)) / name);
    }
    TestSupport::PacedLimit paced;
    const auto start = std::chrono::steady_clock::now();
    const std::string walk = "orrery.EnumFile(@\"" + (folder_ / "level0").string() + "\", null)";
    // level0 lists left (the real level1, walked) and right (the same folder again, empty).
    EXPECT_EQ(Text(walk + "[0].child.len()"), "2");
    EXPECT_EQ(Text(walk + "[1].child.len()"), "0");
    EXPECT_LT(std::chrono::steady_clock::now() - start, paced.Limit(std::chrono::seconds(0), std::chrono::seconds(10)));
}

TEST_F(HostileArgumentsTest, PathParametersTakeOnlyText)
{
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    const char* calls[] = {"orrery.SaveTable(null, {a = 1})",       "orrery.SaveTable(5, {a = 1})",
                           "orrery.SaveTable({}, {a = 1})",         "orrery.SaveCSV(null, [[\"a\"]], null)",
                           "orrery.LoadTable(null, {})",            "orrery.LoadTableEx(null, {}, false)",
                           "orrery.CreateCSV(null, {})",            "orrery.LoadCSVtoArray(null, [])",
                           "orrery.LoadCSVtoTable(null, {})",       "orrery.CompileFile(null, null)",
                           "orrery.FileReader().Open(null)",        "orrery.FileReader().OpenFromPackage(null)"};
    for (const char* call : calls)
        EXPECT_EQ(Text(call), "false") << call;
    const bool empty = std::filesystem::is_empty(folder_);
    std::filesystem::current_path(before);
    EXPECT_TRUE(empty) << "a file was written under a made-up name";
}

// A size no window can have is refused with a script error, before anything reads or changes
// the screen.
TEST_F(HostileArgumentsTest, SetWindowModeRefusesSizesNoWindowCanHave)
{
    RegisterRootFunctions(machine_.Vm());
    App().displayWidth = 1280;
    App().displayHeight = 720;
    for (const char* size : {"1280, -2147483648", "-2147483648, 720", "0, 720", "1280, -1", "16385, 720",
                             "2147483647, 2147483647"}) {
        for (const char* full : {"true", "false"}) {
            const std::string call = std::string("SetWindowMode(") + size + ", " + full + ", true, false)";
            EXPECT_NE(machine_.ErrorOf(call).find("SetWindowMode"), std::string::npos) << call;
            EXPECT_EQ(App().displayWidth, 1280) << call;
            EXPECT_EQ(App().displayHeight, 720) << call;
        }
    }
    EXPECT_EQ(machine_.ErrorOf("SetWindowMode(1600, 900, false, true, false)"), "");
    EXPECT_EQ(App().displayWidth, 1600);
    App().displayWidth = 1280;
    App().displayHeight = 720;
}

}  // namespace
