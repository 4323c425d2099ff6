/*
 * Tests the host OS helpers: the single-instance lock file and where it is placed, the millisecond
 * timer, and the module path and drive type queries. RuntimeFolder points XDG_RUNTIME_DIR at a
 * fresh owner-only folder for one test and puts the variable back when the test ends, so lock
 * tests do not touch the real runtime folder.
 */
#include "host/os/ModulePath.h"
#include "host/os/SingleInstanceLock.h"
#include "host/os/Timer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Points the per-user runtime folder at a private temporary folder for one test.
class RuntimeFolder {
public:
    RuntimeFolder()
        : path_(std::filesystem::temp_directory_path() /
                ("vireo-lock-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        std::filesystem::create_directories(path_);
        // Owner-only permissions make the folder one the lock is allowed to use; the second lock
        // test widens them to show the opposite.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old != nullptr)
            saved_ = old;
        // Whether the variable was set is kept apart from its value, so the destructor can unset
        // it rather than set it to an empty string.
        hadOld_ = old != nullptr;
        setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    }
    ~RuntimeFolder()
    {
        if (hadOld_)
            setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(path_);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::string saved_;
    bool hadOld_ = false;
};

TEST(SingleInstanceLockTest, SecondHolderIsRefusedUntilTheFirstGoesAway)
{
    RuntimeFolder folder;
    {
        Host::SingleInstanceLock first("vireo");
        ASSERT_TRUE(first.Acquired());
        // The lock file is named after the program name and placed directly in the runtime folder.
        EXPECT_EQ(first.Path(), (folder.Path() / "vireo.lock").string());
        Host::SingleInstanceLock second("vireo");
        EXPECT_FALSE(second.Acquired());
        // A refused lock tells being held by another holder apart from other failures.
        EXPECT_TRUE(second.HeldByAnother());
        Host::SingleInstanceLock other("another");
        EXPECT_TRUE(other.Acquired());
    }
    // Once the first lock is destroyed at the end of the block, the same name can be taken again.
    Host::SingleInstanceLock again("vireo");
    EXPECT_TRUE(again.Acquired());
}

TEST(SingleInstanceLockTest, ARuntimeFolderOthersCanWriteIsNotUsed)
{
    RuntimeFolder folder;
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::all);
    // With the folder open for anyone to write, the lock path must not start with that folder's
    // path.
    EXPECT_NE(Host::SingleInstanceLockPath("vireo").rfind(folder.Path().string(), 0), 0u);
}

TEST(TimerTest, MillisecondsAreNeverZeroAndNeverGoBack)
{
    DWORD previous = timeGetTime();
    EXPECT_NE(previous, 0u);
    for (int i = 0; i < 5; ++i) {
        Sleep(2);
        const DWORD now = timeGetTime();
        // Each 2 ms sleep must move the clock forward by at least 2, so the readings never stand
        // still or go back.
        EXPECT_GE(now, previous + 2);
        previous = now;
    }
}

TEST(ModulePathTest, ExecutableIsAnAbsolutePathOnAFixedDrive)
{
    const std::string path = GetModuleFilePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_TRUE(std::filesystem::exists(path));
    // The folder holding the executable reports as a fixed drive, and a path that does not exist
    // reports as unknown.
    EXPECT_EQ(GetDriveTypeA(path.substr(0, path.find_last_of('/')).c_str()), DRIVE_FIXED);
    EXPECT_EQ(GetDriveTypeA("/no/such/folder/here"), DRIVE_UNKNOWN);
}

}  // namespace
