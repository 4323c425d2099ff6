#include "host/watch/DirectoryChangeWatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Action = Host::DirectoryChangeWatcher::Action;
using Change = Host::DirectoryChangeWatcher::Change;

class DirectoryChangeWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("vireo-watch-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override
    {
        watcher_.Stop();
        fs::remove_all(root_);
    }

    bool Start()
    {
        return watcher_.Start(root_.string(), [this](const std::vector<Change>& batch) {
            std::lock_guard lock(mutex_);
            changes_.insert(changes_.end(), batch.begin(), batch.end());
            arrived_.notify_all();
        });
    }

    // Waits until a change with this action and name has arrived; returns every change so far.
    std::vector<Change> WaitFor(Action action, const std::string& name)
    {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::seconds(5), [&] {
            for (const Change& c : changes_)
                if (c.action == action && c.name == name)
                    return true;
            return false;
        });
        return changes_;
    }

    static bool Has(const std::vector<Change>& changes, Action action, const std::string& name)
    {
        for (const Change& c : changes)
            if (c.action == action && c.name == name)
                return true;
        return false;
    }

    fs::path root_;
    Host::DirectoryChangeWatcher watcher_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Change> changes_;
};

TEST_F(DirectoryChangeWatcherTest, ReportsSubfolderFilesWithBackslashNames)
{
    ASSERT_TRUE(Start());
    fs::create_directories(root_ / "sub");
    // The new folder is watched as it appears.
    for (int i = 0; i < 50 && !Has(WaitFor(Action::Added, "sub"), Action::Added, "sub"); ++i) {
    }
    std::ofstream(root_ / "sub" / "x.txt") << "hello";
    auto changes = WaitFor(Action::Added, "sub\\x.txt");
    EXPECT_TRUE(Has(changes, Action::Added, "sub"));
    EXPECT_TRUE(Has(changes, Action::Added, "sub\\x.txt"));
    changes = WaitFor(Action::Modified, "sub\\x.txt");
    EXPECT_TRUE(Has(changes, Action::Modified, "sub\\x.txt"));
    fs::remove(root_ / "sub" / "x.txt");
    EXPECT_TRUE(Has(WaitFor(Action::Removed, "sub\\x.txt"), Action::Removed, "sub\\x.txt"));
}

TEST_F(DirectoryChangeWatcherTest, RenameReportsOldThenNewName)
{
    std::ofstream(root_ / "a.txt") << "a";
    ASSERT_TRUE(Start());
    fs::rename(root_ / "a.txt", root_ / "b.txt");
    const auto changes = WaitFor(Action::NewName, "b.txt");
    std::size_t oldAt = changes.size(), newAt = changes.size();
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (changes[i].action == Action::OldName && changes[i].name == "a.txt")
            oldAt = i;
        if (changes[i].action == Action::NewName && changes[i].name == "b.txt")
            newAt = i;
    }
    ASSERT_LT(newAt, changes.size());
    EXPECT_EQ(oldAt + 1, newAt);
}

TEST_F(DirectoryChangeWatcherTest, MissingDirectoryLeavesItIdle)
{
    EXPECT_FALSE(watcher_.Start((root_ / "missing").string(), [](const std::vector<Change>&) {}));
    EXPECT_FALSE(watcher_.IsWatching());
}

TEST_F(DirectoryChangeWatcherTest, StopWithPendingEventsEndsTheThread)
{
    ASSERT_TRUE(Start());
    for (int i = 0; i < 100; ++i)
        std::ofstream(root_ / ("f" + std::to_string(i))) << i;
    watcher_.Stop();
    EXPECT_FALSE(watcher_.IsWatching());
    // A second start on the same object works.
    ASSERT_TRUE(Start());
    std::ofstream(root_ / "again") << "x";
    EXPECT_TRUE(Has(WaitFor(Action::Added, "again"), Action::Added, "again"));
}

// Runs a shell command in a child process, in the watched folder.
void RunShell(const fs::path& folder, const std::string& command)
{
    const std::string line = "cd '" + folder.string() + "' && " + command;
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

// A change of only the last-write time is a modification; other attribute changes are not. The
// marker made last is reported after everything before it.
TEST_F(DirectoryChangeWatcherTest, TouchIsReportedModifiedAndModeChangesAreNot)
{
    std::ofstream(root_ / "touched.txt") << "a";
    std::ofstream(root_ / "dated.txt") << "b";
    std::ofstream(root_ / "mode.txt") << "c";
    fs::last_write_time(root_ / "touched.txt", fs::file_time_type::clock::now() - std::chrono::hours(24));
    ASSERT_TRUE(Start());
    RunShell(root_, "touch touched.txt && touch -m -d '2001-02-03 04:05:06' dated.txt && chmod 600 mode.txt && "
                    ": > marker");
    const auto changes = WaitFor(Action::Added, "marker");
    ASSERT_TRUE(Has(changes, Action::Added, "marker"));
    std::map<std::string, int> modified;
    for (const Change& c : changes)
        modified[c.name] += c.action == Action::Modified;
    EXPECT_EQ(modified["touched.txt"], 1);
    EXPECT_EQ(modified["dated.txt"], 1);
    EXPECT_EQ(modified["mode.txt"], 0);
}

// Another process makes folders and fills each at once, racing the watch that the new folder
// gets: every file is reported added once, whether the folder's scan or its watch saw it.
TEST_F(DirectoryChangeWatcherTest, FilesOfAFolderMadeAndFilledAtOnceAreAddedOnce)
{
    constexpr int kRounds = 50;
    constexpr int kFiles = 300;
    ASSERT_TRUE(Start());
    // A folder of files outside the watched one, copied in whole again and again: the copy makes
    // each folder and fills it at once.
    const fs::path source = root_.string() + "-source";
    fs::create_directories(source);
    for (int i = 0; i < kFiles; ++i)
        std::ofstream(source / ("f" + std::to_string(i))) << i;
    RunShell(root_, "r=0; while [ $r -lt " + std::to_string(kRounds) + " ]; do cp -r '" + source.string() +
                        "' d$r; r=$((r+1)); done; : > marker");
    fs::remove_all(source);
    const auto changes = WaitFor(Action::Added, "marker");
    ASSERT_TRUE(Has(changes, Action::Added, "marker"));
    std::map<std::string, int> added;
    for (const Change& c : changes)
        added[c.name] += c.action == Action::Added;
    int twice = 0;
    for (int r = 0; r < kRounds; ++r) {
        const std::string folder = "d" + std::to_string(r);
        EXPECT_EQ(added[folder], 1) << folder;
        for (int i = 0; i < kFiles; ++i) {
            const int count = added[folder + "\\f" + std::to_string(i)];
            EXPECT_GE(count, 1) << folder << "\\f" << i;
            twice += count > 1;
        }
    }
    EXPECT_EQ(twice, 0) << "files reported added more than once";
}

}  // namespace
