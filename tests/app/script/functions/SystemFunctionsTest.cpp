/*
 * Tests the script functions a System puts into the machine's orrery table: key and pad queries
 * answered from an input object, the bound classes, CSV loading under both of its names,
 * EnumFile's listing and pattern matching, and IME state. It also calls AppendModesOfWidth
 * directly on a Squirrel array. Each fixture test creates a System, attaches it to the table, and
 * releases it in TearDown.
 */
#include "app/script/functions/root/ResolutionList.h"
#include "app/system/System.h"
#include "tests/app/support/OrreryMachine.h"
#include "tests/app/system/FakeInput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <fstream>
#include <memory>
#include <string>

#include "tests/support/CaseName.h"

namespace {

class SystemFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        system_ = Orrery::System::Create();
        system_->AttachScriptTable(machine_.Orrery());
    }

    void TearDown() override { system_->Release(); }

    // The expression is wrapped in parentheses and turned into a string with tostring, so booleans
    // and integers compare as text; any non-string result, a failed evaluation included, becomes
    // "<error>".
    std::string Text(const std::string& expression)
    {
        const Sqrat::Object value = machine_.Evaluate("(" + expression + ").tostring()");
        return value.GetType() == OT_STRING ? value.Cast<std::string>() : "<error>";
    }

    OrreryMachine machine_;
    std::shared_ptr<Orrery::System> system_;
};

TEST_F(SystemFunctionsTest, KeysAndPadsComeFromTheInputObject)
{
    auto input = std::make_shared<FakeInput>();
    input->keys[30] = true;
    system_->SetInput(input);
    EXPECT_EQ(Text("orrery.IsKeyDown(30)"), "true");
    // IsPushKey is false even while the key is held.
    EXPECT_EQ(Text("orrery.IsPushKey(30)"), "false");
    EXPECT_EQ(Text("orrery.IsKeyDown(31)"), "false");
    // 286 is 256 above the held key and still reads false, so the index is not taken modulo 256.
    EXPECT_EQ(Text("orrery.IsKeyDown(30 + 256)"), "false");
    // With no argument the call answers false rather than failing, which Text would show as
    // "<error>".
    EXPECT_EQ(Text("orrery.IsKeyDown()"), "false");
    EXPECT_EQ(Text("orrery.GetKeyboardState()"), "30");
    // The pad count follows the size of the input's pads vector.
    input->pads.resize(2);
    EXPECT_EQ(Text("orrery.GetJoyNum()"), "2");
}

TEST_F(SystemFunctionsTest, ClassesAreBoundInTheSystemTable)
{
    for (const char* name : {"Vector3", "IndexVector3", "D3DMatrix", "Matrix", "Rect", "FileReader"})
        EXPECT_EQ(Text(std::string("typeof orrery.") + name), "class") << name;
    EXPECT_EQ(Text("typeof NewThread"), "function");
    EXPECT_EQ(Text("typeof ShowCallStack"), "function");
}

TEST_F(SystemFunctionsTest, CreateCsvIsLoadCsvToTable)
{
    // Without a package file system CSV files are read from the disk.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("vireo-functions-" + std::to_string(std::random_device{}()) + ".csv");
    std::ofstream(file) << "key,name,hp\ntype,s,i\nslime,Slime,5\nbat,Bat,3\n";
    const std::string path = file.string();
    const std::string load = "local t = {}; local ok = orrery.%s(\"" + path + "\", t); return ok + \":\" + t.bat.hp";
    auto run = [&](const char* name) {
        std::string source = load;
        // The first "%s" in the template, two characters long, is replaced by the function's name,
        // so both calls run identical scripts.
        source.replace(source.find("%s"), 2, name);
        const Sqrat::Object value = machine_.Evaluate("(function() { " + source + "; })()");
        return value.GetType() == OT_STRING ? value.Cast<std::string>() : "<error>";
    };
    EXPECT_EQ(run("CreateCSV"), run("LoadCSVtoTable"));
    std::filesystem::remove(file);
}

TEST_F(SystemFunctionsTest, EnumFileStopsAtAFolderLinkedBelowItself)
{
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("vireo-enum-loop-" + std::to_string(std::random_device{}()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "inner");
    std::ofstream(root / "inner" / "file.txt") << "x";
    // The link inside inner points back at root, which makes a cycle that the listing must not
    // follow.
    std::filesystem::create_directory_symlink(root, root / "inner" / "loop");
    const std::string listing = "orrery.EnumFile(\"" + root.string() + "\", null)";
    // Root's only entry, inner, holds file.txt and loop; the link comes second, and its empty
    // child list shows the walk stopped there.
    EXPECT_EQ(Text(listing + "[0].child.len()"), "2");
    EXPECT_EQ(Text(listing + "[0].child[1].name"), "loop");
    EXPECT_EQ(Text(listing + "[0].child[1].child.len()"), "0");
    std::filesystem::remove_all(root);
}

// The pattern is ECMAScript: \u0061 is "a", \v a vertical tab, and a class may begin with ']'.
TEST_F(SystemFunctionsTest, EnumFilePatternsReadEscapesAsEcmaScriptDoes)
{
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("vireo-enum-pattern-" + std::to_string(std::random_device{}()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    for (const char* name : {"a.txt", "Q0061.txt", "b.txt"})
        std::ofstream(root / name) << "x";
    const auto names = [&](const std::string& pattern) {
        return Text("(function() { local names = []; foreach (entry in orrery.EnumFile(\"" + root.string() + "\", \"" +
                    pattern + "\")) names.append(entry.name); names.sort(); return names.len() + \":\" + " +
                    "(names.len() ? names.reduce(@(a, b) a + \",\" + b) : \"\"); })()");
    };
    EXPECT_EQ(names(".*/\\\\u0061\\\\.txt"), "1:a.txt");
    EXPECT_EQ(names(".*/[\\\\u0061]\\\\.txt"), "1:a.txt");
    // In ECMAScript "[]" is an empty class that matches no character, so this pattern matches no
    // name.
    EXPECT_EQ(names(".*/[]ab]\\\\.txt"), "0:");
    // "[^]" matches any one character, so only names with a single character before ".txt" match.
    EXPECT_EQ(names(".*/[^]\\\\.txt"), "2:a.txt,b.txt");
    std::filesystem::remove_all(root);
}

struct ResolutionCase {
    std::int32_t width;
    const char* expected;
};

class ResolutionListTest : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(ResolutionListTest, AppendsEveryModeOfTheWidth)
{
    // Two refresh rates each of 1280 x 720 and 1280 x 1024, beside other widths.
    const std::vector<Host::DisplayMode> modes = {
        {1920, 1080, 32, 60}, {1280, 1024, 32, 75}, {1280, 1024, 32, 60},
        {1280, 720, 32, 75},  {1280, 720, 32, 60},  {800, 600, 16, 60},
    };
    OrreryMachine machine;
    // The array starts with one element, which shows that appending keeps what is already there;
    // slice(1) drops it before formatting.
    machine.Run("list <- [\"kept\"];");
    const Sqrat::Object list = machine.Evaluate("list");
    // Each mode of the width gives its own entry in the order of modes, even when two modes differ
    // only in refresh rate, so 1280 yields four entries.
    AppendModesOfWidth(machine.Vm(), list.GetObject(), GetParam().width, modes);
    const Sqrat::Object text = machine.Evaluate(
        "list.slice(1).map(@(pair) pair[0] + \"x\" + pair[1]).reduce(@(a, b) a + \" \" + b) || \"\"");
    EXPECT_EQ(text.Cast<std::string>(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Widths, ResolutionListTest,
                         ::testing::Values(ResolutionCase{1280, "1280x1024 1280x1024 1280x720 1280x720"},
                                           ResolutionCase{800, "800x600"}, ResolutionCase{1024, ""}),
                         [](const ::testing::TestParamInfo<ResolutionCase>& info) {
                             return ::Testing::CaseName("width", info.param.width);
                         });

}  // namespace

namespace {

TEST_F(SystemFunctionsTest, ImeStateFillsTheGivenTable)
{
    // With no window, the text, cursor and state functions still work.
    system_->InitIME(nullptr);
    machine_.Run("orrery.SetIMEText(\"abc\"); orrery.SetIMECursor(2); state <- {}; orrery.GetIMEState(state);");
    EXPECT_EQ(Text("state.text"), "abc");
    EXPECT_EQ(Text("state.cursor"), "2");
    EXPECT_EQ(Text("state.composition"), "");
    EXPECT_EQ(Text("typeof state.attr"), "array");
    // Arguments of other types are ignored.
    machine_.Run("orrery.SetIMEText(5); orrery.SetIMECursor(\"x\"); orrery.GetIMEState(state);");
    EXPECT_EQ(Text("state.text + state.cursor"), "abc2");
}

}  // namespace
