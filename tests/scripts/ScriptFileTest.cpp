/*
 * Runs every .nut script found directly in tests/scripts and tests/scripts/zan as its own
 * parameterised gtest case. Each script gets a fresh ScriptTestMachine whose Kind comes from the
 * file's name and folder. The case fails with the machine's "file:line: message" text.
 */
#include "tests/scripts/ScriptTestMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::filesystem::path> ScriptFiles()
{
    std::vector<std::filesystem::path> files;
    // Only these two folders are listed, not their subfolders, so a script in a deeper folder
    // never becomes a case.
    for (const char* folder : {VIREO_SOURCE_DIR "/tests/scripts", VIREO_SOURCE_DIR "/tests/scripts/zan"})
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".nut")
                files.push_back(entry.path());
    // directory_iterator gives no fixed order, so sorting keeps the list of cases the same from
    // run to run.
    std::sort(files.begin(), files.end());
    return files;
}

class ScriptFile : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(ScriptFile, Passes)
{
    const std::string name = GetParam().filename().string();
    ScriptTests::ScriptTestMachine::Kind kind;
    // ".draw.nut" is 9 characters, so the length check needs a stem before it: "a.draw.nut" draws,
    // while a file named just ".draw.nut" does not.
    kind.graphics = name.size() > 9 && name.ends_with(".draw.nut");
    kind.archives = !name.ends_with(".loose.nut");
    // Only a file whose own folder is named "zan" gets layouts, and layouts bring graphics with
    // them in the machine.
    kind.layouts = GetParam().parent_path().filename() == "zan";
    ScriptTests::ScriptTestMachine machine(kind);
    const std::string failure = machine.RunFile(GetParam());
    EXPECT_TRUE(failure.empty()) << failure;
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptFile, ::testing::ValuesIn(ScriptFiles()),
                         [](const ::testing::TestParamInfo<std::filesystem::path>& info) {
                             // The "zan_" prefix keeps a zan script apart from a same-stem script
                             // in the parent folder. Any other non-alphanumeric character becomes
                             // '_', so "zan/menu.draw.nut" is named "zan_menu_draw".
                             std::string name = info.param.stem().string();
                             if (info.param.parent_path().filename() == "zan")
                                 name = "zan_" + name;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });

}  // namespace
