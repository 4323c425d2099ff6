#include "support/zan/HostMachine.h"
#include "tests/support/CaseName.h"
#include "zan/core/io/FileIO.h"

#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A script saves a table over files and folders a plain user set up, through the library's own
// writer and through the application's: a save does what the plain write into the file would
// have done (a read-only file stays, a writable file in a read-only folder is written, names up
// to the file system's limit are taken) and the file keeps the mode its owner gave it.

constexpr uid_t kPlainUser = 65534;
constexpr char kEarlier[] = "earlier bytes of the user's own";
constexpr char kSaved[] = "saved,cell\r\n";

struct OwnerCase {
    const char* name;
    int nameLength;      // of the file's name, extension included
    bool earlierFile;    // a file of the name is there before the save
    mode_t fileMode;     // its mode
    mode_t folderMode;   // of the folder it lies in
    bool saves;
};

const OwnerCase kCases[] = {
    {"read-only file", 12, true, 0444, 0755, false},
    {"owner read-only file", 12, true, 0400, 0755, false},
    {"writable file keeps 0644", 12, true, 0644, 0755, true},
    {"writable file keeps 0600", 12, true, 0600, 0755, true},
    {"writable file keeps 0640", 12, true, 0640, 0755, true},
    {"new file", 12, false, 0, 0755, true},
    {"name of 249 bytes", 249, false, 0, 0755, true},
    {"name of 255 bytes", 255, false, 0, 0755, true},
    {"earlier file named in 249 bytes", 249, true, 0600, 0755, true},
    {"earlier file named in 255 bytes", 255, true, 0640, 0755, true},
    {"name of 256 bytes", 256, false, 0, 0755, false},
    {"writable file in a read-only folder", 12, true, 0644, 0555, true},
    {"read-only file in a read-only folder", 12, true, 0444, 0555, false},
    {"new file in a read-only folder", 12, false, 0, 0555, false},
};

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

mode_t ModeOf(const fs::path& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

mode_t CreationMode()
{
    const mode_t mask = umask(022);
    umask(mask);
    return 0666 & ~mask;
}

// The file-system identity of this thread is a plain user's while it lives, so that permissions
// hold as they do for a player (root passes every check).
class PlainUserFiles {
public:
    PlainUserFiles()
    {
        if (geteuid() != 0)
            return;
        setfsgid(kPlainUser);
        setfsuid(kPlainUser);
        dropped_ = true;
    }
    ~PlainUserFiles()
    {
        if (!dropped_)
            return;
        setfsuid(0);
        setfsgid(0);
    }
    PlainUserFiles(const PlainUserFiles&) = delete;
    PlainUserFiles& operator=(const PlainUserFiles&) = delete;

private:
    bool dropped_ = false;
};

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

class CsvSaveOwnerTest : public ::testing::TestWithParam<OwnerCase> {
protected:
    void SetUp() override
    {
        previous_ = fs::current_path();
        folder_ = fs::temp_directory_path() / ("zan-csv-owner-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "in");
        fs::current_path(folder_);
    }
    void TearDown() override
    {
        fs::current_path(previous_);
        fs::permissions(folder_ / "in", fs::perms::owner_all);
        fs::remove_all(folder_);
    }

    // The files of the case belong to the plain user when the test runs as root.
    void GiveToUser(const fs::path& path)
    {
        if (geteuid() == 0) {
            ASSERT_EQ(lchown(path.c_str(), kPlainUser, kPlainUser), 0) << path;
        }
    }

    fs::path previous_;
    fs::path folder_;
};

TEST_P(CsvSaveOwnerTest, ASaveDoesWhatThePlainWriteWouldHaveDone)
{
    const OwnerCase& c = GetParam();
    if (geteuid() == 0) {
        // setfsuid answers the identity before the call, so the second call tells whether the first took.
        const int before = setfsuid(kPlainUser);
        if (setfsuid(static_cast<uid_t>(before)) != static_cast<int>(kPlainUser))
            GTEST_SKIP() << "runs as root and cannot take a plain user's file-system identity";
    }
    GiveToUser(folder_);
    GiveToUser(folder_ / "in");
    FactoryGuard guard;

    for (const bool application : {false, true}) {
        SCOPED_TRACE(application ? "application writer" : "library writer");
        if (application)
            Zan::InstallApplicationFileIO();
        else
            Zan::SetFileIOFactories(nullptr, nullptr);
        const std::string name = std::string(static_cast<std::size_t>(c.nameLength) - 4, 'n') + ".csv";
        const fs::path path = folder_ / "in" / name;
        fs::permissions(folder_ / "in", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
        if (c.earlierFile) {
            std::ofstream(path, std::ios::binary) << kEarlier;
            GiveToUser(path);
            ASSERT_EQ(chmod(path.c_str(), c.fileMode), 0);
        }
        ASSERT_EQ(chmod((folder_ / "in").c_str(), c.folderMode), 0);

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
            EXPECT_EQ(ReadAll(path), kSaved);
            EXPECT_EQ(ModeOf(path), c.earlierFile ? c.fileMode : CreationMode());
        } else if (c.earlierFile) {
            EXPECT_EQ(ReadAll(path), kEarlier) << "the earlier bytes are gone";
            EXPECT_EQ(ModeOf(path), c.fileMode);
        } else {
            EXPECT_FALSE(there);
        }
        // Nothing else is left in the folder.
        fs::permissions(folder_ / "in", fs::perms::owner_all);
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder_ / "in"))
            left.push_back(entry.path().filename().string());
        EXPECT_LE(left.size(), 1u);
        fs::remove(path, error);
    }
}

INSTANTIATE_TEST_SUITE_P(Owners, CsvSaveOwnerTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OwnerCase>& info) {
                             return ::Testing::CaseName(info.param.name);
                         });

}  // namespace
