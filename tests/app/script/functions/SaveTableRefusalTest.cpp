// SaveTable of a value the table format cannot carry: false, the old file kept, and the script
// error log naming the entry, instead of a file that loads back other values.
#include "app/system/System.h"
#include "tests/app/support/OrreryMachine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

namespace {

class SaveTableRefusalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file_ = std::filesystem::temp_directory_path() /
                ("vireo-savetable-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
        system_ = Orrery::System::Create();
        system_->AttachScriptTable(machine_.Orrery());
    }

    void TearDown() override
    {
        system_->Release();
        std::filesystem::remove(file_);
    }

    std::string Text(const std::string& body)
    {
        const Sqrat::Object value = machine_.Evaluate("(function() { " + body + " })().tostring()");
        return value.GetType() == OT_STRING ? value.Cast<std::string>() : "<error>";
    }

    std::string Save(const std::string& table) { return Text("return orrery.SaveTable(@\"" + file_.string() + "\", " + table + ");"); }
    std::string Load(const std::string& key)
    {
        return Text("local t = {}; orrery.LoadTable(@\"" + file_.string() + "\", t); return t." + key + ";");
    }

    std::filesystem::path file_;
    OrreryMachine machine_;
    std::shared_ptr<Orrery::System> system_;
};

TEST_F(SaveTableRefusalTest, AValueTheFormatCannotCarryIsRefusedAloudAndTheOldFileStays)
{
    ASSERT_EQ(Save("{ big = 2147483647, neg = -2147483648, kept = \"old\" }"), "true");
    EXPECT_EQ(Load("big"), "2147483647");
    EXPECT_EQ(Load("neg"), "-2147483648");

    const struct {
        const char* table;
        const char* logged;
    } cases[] = {
        {"{ kept = \"new\", big = 0x100000001 }", "key big: the integer 4294967297 does not fit the format's 32 bits"},
        {"{ kept = \"new\", neg = -5000000000 }", "key neg: the integer -5000000000 does not fit the format's 32 bits"},
        {"{ kept = \"new\", inner = { nul = \"ab\\x00cd\" } }", "key inner.nul: the string holds a NUL byte"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Save(c.table), "false") << c.table;
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find("vireo: SaveTable failed: \"" + file_.string() + "\" not saved: " + c.logged),
                  std::string::npos)
            << errors;
        EXPECT_EQ(Load("kept"), "old") << c.table;
    }
    // Keys of no tag (a float key) and values of no tag (a function) are skipped as before.
    EXPECT_EQ(Save("{ [1.5] = 1, f = function() {}, kept = \"skipped\" }"), "true");
    EXPECT_EQ(Load("kept"), "skipped");
}

}  // namespace
