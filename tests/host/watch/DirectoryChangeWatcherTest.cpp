#include "host/watch/DirectoryChangeWatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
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

}  // namespace
