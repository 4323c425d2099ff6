// SaveTable of a value the table format cannot carry: false, the old file kept, and the script
// error log naming the entry, instead of a file that loads back other values; LoadTable of a
// file the reader refuses whole (nested too deep, or cut): false, and the log says why.
#include "app/system/System.h"
#include "core/files/data/ScriptBlob.h"
#include "tests/app/support/OrreryMachine.h"
#include "tests/core/files/data/HostileBodies.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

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

    void WriteFile(const std::vector<std::uint8_t>& bytes)
    {
        std::ofstream(file_, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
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

// A file another writer nested past the reader's depth: LoadTable answers false, loads nothing
// and the script error log says why.
TEST_F(SaveTableRefusalTest, AFileNestedDeeperThanTheReaderGoesIsRefusedAloud)
{
    GX4::BlobWriter body;
    for (int level = 0; level < GX4::kMaxBlobNesting; ++level) {
        body.WriteU32(GX4::kBlobTagString);
        body.WriteU32(1);
        body.WriteByte('t');
        body.WriteU32(GX4::kBlobTagTable);
    }
    WriteFile(TableFileOf(body));

    for (const char* load : {"LoadTable(@\"", "LoadTableEx(@\""}) {
        ::testing::internal::CaptureStderr();
        const std::string extra = std::string(load).rfind("LoadTableEx", 0) == 0 ? ", false" : "";
        EXPECT_EQ(Text("local t = { keep = 1 }; local ok = orrery." + std::string(load) + file_.string() + "\", t" +
                       extra + "); return ok.tostring() + \" \" + t.len();"),
                  "false 1")
            << load;
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find("failed: \"" + file_.string() + "\" not loaded: nested deeper than 64 levels"),
                  std::string::npos)
            << errors;
    }
}

// A saved file cut short (inside its length too) or stating more stream than it holds loads
// nothing: LoadTable and LoadTableEx answer false, the table stays as it was, and the script error
// log says why.
TEST_F(SaveTableRefusalTest, ACutSaveFileIsRefusedAloud)
{
    ASSERT_EQ(Save(kFourKeyTable), "true");
    std::ifstream in(file_, std::ios::binary);
    const std::vector<std::uint8_t> whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    const std::string path = "@\"" + file_.string() + "\"";
    for (const CutBlob& c : CutTableFiles(whole)) {
        WriteFile(c.bytes);
        for (const std::string& load : {"LoadTable(" + path + ", t)", "LoadTableEx(" + path + ", t, false)"}) {
            ::testing::internal::CaptureStderr();
            EXPECT_EQ(Text("local t = { keep = 1 }; local ok = orrery." + load +
                           "; return ok.tostring() + \" \" + t.len() + \" \" + t.keep;"),
                      "false 1 1")
                << c.name << " " << load;
            const std::string errors = ::testing::internal::GetCapturedStderr();
            EXPECT_NE(errors.find("failed: \"" + file_.string() + "\" not loaded: " + c.reason), std::string::npos)
                << c.name << " " << load << ": " << errors;
        }
    }
}

}  // namespace
