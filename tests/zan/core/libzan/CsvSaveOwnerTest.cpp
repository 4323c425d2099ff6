#include "support/zan/HostMachine.h"
#include "tests/support/CaseName.h"
#include "tests/support/PlainUserFiles.h"
#include "zan/core/io/FileIO.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A script saves a table over files and folders a plain user set up, through the library's own
// writer and through the application's: a save does what the plain write into the file would
// have done (a read-only file stays, a writable file in a read-only folder is written, names up
// to the file system's limit are taken) and the file keeps the mode its owner gave it.

constexpr char kEarlier[] = "earlier bytes of the user's own";
constexpr char kSaved[] = "saved,cell\r\n";

using ::Testing::OwnerCase;

using ::Testing::CreationMode;
using ::Testing::ModeOf;
using ::Testing::PlainUserFiles;

// Puts the file factories back as they were.
class FactoryGuard {
public:
    FactoryGuard() : reader_(Zan::FileReaderFactory()), writer_(Zan::FileWriterFactory()) {}
    ~FactoryGuard() { Zan::SetFileIOFactories(reader_, writer_); }
    FactoryGuard(const FactoryGuard&) = delete;
    FactoryGuard& operator=(const FactoryGuard&) = delete;

private:
    Zan::FileIOFactory reader_;
    Zan::FileIOFactory writer_;
};

using CsvSaveOwnerTest = ::testing::TestWithParam<OwnerCase>;

TEST_P(CsvSaveOwnerTest, ASaveDoesWhatThePlainWriteWouldHaveDone)
{
    const OwnerCase& c = GetParam();
    if (!::Testing::CanTakePlainUser())
        GTEST_SKIP() << "runs as root and cannot take a plain user's file-system identity";
    const ::Testing::OwnerFolder folder("zan-csv-owner-" + std::to_string(getpid()));
    ASSERT_TRUE(folder.Given());
    FactoryGuard guard;

    for (const bool application : {false, true}) {
        SCOPED_TRACE(application ? "application writer" : "library writer");
        if (application)
            Zan::InstallApplicationFileIO();
        else
            Zan::SetFileIOFactories(nullptr, nullptr);
        const std::string name = std::string(static_cast<std::size_t>(c.nameLength) - 4, 'n') + ".csv";
        const fs::path path = folder.In() / name;
        ASSERT_TRUE(folder.Prepare(c, name, kEarlier));

        std::string saved;
        {
            Zan::Testing::HostMachine machine;
            const PlainUserFiles user;
            ::testing::internal::CaptureStderr();
            ASSERT_EQ(machine.Run("local table = libzan.CSV(); table.Set(0, 0, \"saved\"); table.Set(1, 0, \"cell\");"
                                  "::saved <- table.Save(\"in/" + name + "\");"),
                      "");
            ::testing::internal::GetCapturedStderr();
            saved = machine.Get<bool>("saved") ? "true" : "false";
        }
        EXPECT_EQ(saved, c.saves ? "true" : "false");
        std::error_code error;
        const bool there = fs::exists(path, error);
        if (c.saves) {
            ASSERT_TRUE(there);
            EXPECT_EQ(::Testing::ReadWholeFile(path), kSaved);
            EXPECT_EQ(ModeOf(path), c.earlierFile ? c.fileMode : CreationMode());
        } else if (c.earlierFile) {
            EXPECT_EQ(::Testing::ReadWholeFile(path), kEarlier) << "the earlier bytes are gone";
            EXPECT_EQ(ModeOf(path), c.fileMode);
        } else {
            EXPECT_FALSE(there);
        }
        // Nothing else is left in the folder.
        EXPECT_LE(folder.CountAndRemove(name), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Owners, CsvSaveOwnerTest, ::testing::ValuesIn(::Testing::kOwnerCases),
                         [](const ::testing::TestParamInfo<OwnerCase>& info) {
                             return ::Testing::CaseName(info.param.name);
                         });

}  // namespace
