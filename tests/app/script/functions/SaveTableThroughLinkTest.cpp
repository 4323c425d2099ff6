// SaveTable through a symbolic link whose file does not exist yet: the file is made at the link's
// end, as a plain write would make it, and the link stays.
#include "app/system/System.h"
#include "tests/app/support/OrreryMachine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Each test gets its own folder named after the process id; SetUp clears anything an earlier run
// with the same id left there before making the sub folder.
class SaveTableThroughLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("vireo-savelink-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "sub");
        system_ = Orrery::System::Create();
        system_->AttachScriptTable(machine_.Orrery());
    }

    void TearDown() override
    {
        system_->Release();
        fs::remove_all(dir_);
    }

    std::string Text(const std::string& body)
    {
        const Sqrat::Object value = machine_.Evaluate("(function() { " + body + " })().tostring()");
        return value.GetType() == OT_STRING ? value.Cast<std::string>() : "<error>";
    }

    fs::path dir_;
    OrreryMachine machine_;
    std::shared_ptr<Orrery::System> system_;
};

TEST_F(SaveTableThroughLinkTest, ADanglingLinkGetsItsFileMadeAndStays)
{
    // The relative target is resolved against the link's folder, dir_, not the working directory,
    // and nothing exists there yet, so the link starts out dangling.
    fs::create_symlink("sub/new-by-link.tbl", dir_ / "dl2.tbl");
    const std::string link = (dir_ / "dl2.tbl").string();
    ASSERT_EQ(Text("return orrery.SaveTable(@\"" + link + "\", { a = 1 });"), "true");
    // is_symlink does not follow the link, so this shows the save wrote through the link rather
    // than replacing it with a regular file.
    EXPECT_TRUE(fs::is_symlink(dir_ / "dl2.tbl"));
    // symlink_status does not follow links either, so the target must be a plain file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "sub" / "new-by-link.tbl")));
    EXPECT_EQ(Text("local t = {}; orrery.LoadTable(@\"" + (dir_ / "sub" / "new-by-link.tbl").string() +
                   "\", t); return t.a;"),
              "1");
}

}  // namespace
