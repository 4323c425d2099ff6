#include "host/watch/DirectoryChangeWatcher.h"

#include "host/files/ReplaceFile.h"
#include "tests/support/CaseName.h"
#include "tests/support/TimingFactor.h"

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

    bool Start() { return Start(root_); }
    bool Start(const fs::path& folder)
    {
        return watcher_.Start(folder.string(), [this](const std::vector<Change>& batch) {
            std::lock_guard lock(mutex_);
            changes_.insert(changes_.end(), batch.begin(), batch.end());
            arrived_.notify_all();
        });
    }

    // Waits until a change with this action and name has arrived; returns every change so far.
    std::vector<Change> WaitFor(Action action, const std::string& name)
    {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, TestSupport::Scaled(std::chrono::seconds(30)), [&] {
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

TEST_F(DirectoryChangeWatcherTest, RootGivenThroughALinkSeesAFileAdded)
{
    fs::create_directories(root_ / "run" / "wdir");
    fs::create_directory_symlink("wdir", root_ / "run" / "wlink");
    ASSERT_TRUE(Start(root_ / "run" / "wlink"));
    EXPECT_TRUE(watcher_.IsWatching());
    const std::string bytes = "a=1\n";
    ASSERT_TRUE(Host::ReplaceFileWhole((root_ / "run" / "wdir" / "new.tbl").string(), bytes.data(), bytes.size()));
    EXPECT_TRUE(Has(WaitFor(Action::Added, "new.tbl"), Action::Added, "new.tbl"));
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

// Every change as "Kind:name;", up to (not including) the marker folder's Added.
std::string Before(const std::vector<Change>& changes, const std::string& marker)
{
    static const char* const kKinds[] = {"", "Added", "Removed", "Modified", "OldName", "NewName"};
    std::string text;
    for (const Change& c : changes) {
        if (c.action == Action::Added && c.name == marker)
            return text;
        text += std::string(kKinds[static_cast<int>(c.action)]) + ":" + c.name + ";";
    }
    return text + "(no marker)";
}

bool Save(const fs::path& path, const std::string& bytes)
{
    return Host::ReplaceFileWhole(path.string(), bytes.data(), bytes.size());
}

// A save as the game makes it, into a folder set up before the watch starts.
struct SaveCase {
    const char* name;
    std::vector<std::string> earlierFiles;  // made before the watch, relative
    std::vector<std::string> earlierFolders;
    const char* earlierLink;  // a second name of the saved file (saved in place), or none
    const char* saved;     // the file saved, relative
    int saves;             // how many times, in a row
    const char* expected;  // every change before the marker
};

const SaveCase kSaveCases[] = {
    {"NewFile", {}, {}, nullptr, "w.tbl", 1, "Added:w.tbl;"},
    {"SavedAgain", {"w.tbl"}, {}, nullptr, "w.tbl", 1, "Modified:w.tbl;"},
    {"NewThenSavedAgain", {}, {}, nullptr, "w.tbl", 3, "Added:w.tbl;Modified:w.tbl;Modified:w.tbl;"},
    {"NewInSubfolder", {}, {"sub"}, nullptr, "sub/w.tbl", 1, "Added:sub\\w.tbl;"},
    {"SavedAgainInSubfolder", {"sub/w.tbl"}, {"sub"}, nullptr, "sub/w.tbl", 1, "Modified:sub\\w.tbl;"},
    {"SavedAgainBesideItsNeighbours", {"a", "w.tbl", "z"}, {}, nullptr, "w.tbl", 1, "Modified:w.tbl;"},
    // A file with another link is written where it lies: one save, one modification.
    {"SavedAgainInPlace", {"w.tbl"}, {}, "link.tbl", "w.tbl", 1, "Modified:w.tbl;"},
    {"SavedAgainInPlaceInARow", {"w.tbl"}, {}, "link.tbl", "w.tbl", 3, "Modified:w.tbl;Modified:w.tbl;Modified:w.tbl;"},
};

class SaveUnderWatchTest : public DirectoryChangeWatcherTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveUnderWatchTest, IsReportedByTheSavedName)
{
    const SaveCase& c = GetParam();
    for (const std::string& folder : c.earlierFolders)
        fs::create_directories(root_ / folder);
    for (const std::string& file : c.earlierFiles)
        std::ofstream(root_ / file) << "earlier";
    if (c.earlierLink != nullptr)
        fs::create_hard_link(root_ / c.saved, root_ / c.earlierLink);
    ASSERT_TRUE(Start());
    for (int i = 0; i < c.saves; ++i)
        ASSERT_TRUE(Save(root_ / c.saved, "saved " + std::to_string(i)));
    fs::create_directory(root_ / "marker");
    EXPECT_EQ(Before(WaitFor(Action::Added, "marker"), "marker"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Saves, SaveUnderWatchTest, ::testing::ValuesIn(kSaveCases),
                         [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

// Saves quick in a row, more than one read of the watch holds: each is seen once, in order, also
// where a read ends between the two halves of a save's rename.
TEST_F(DirectoryChangeWatcherTest, SavesInARowAreEachSeenOnceInOrder)
{
    constexpr int kFiles = 40;
    constexpr int kSaves = 1200;
    ASSERT_TRUE(Start());
    std::string expected;
    for (int i = 0; i < kSaves; ++i) {
        const std::string name = "f" + std::to_string(i % kFiles);
        ASSERT_TRUE(Save(root_ / name, std::to_string(i)));
        expected += (i < kFiles ? "Added:" : "Modified:") + name + ";";
    }
    fs::create_directory(root_ / "marker");
    EXPECT_EQ(Before(WaitFor(Action::Added, "marker"), "marker"), expected);
}

// Another program that writes a file of its own naming and renames it over the target: the
// target ends, and the new file takes its name.
TEST_F(DirectoryChangeWatcherTest, AnotherProgramsRenameOverAFileEndsThatFileFirst)
{
    std::ofstream(root_ / "doc.txt") << "earlier";
    ASSERT_TRUE(Start());
    RunShell(root_, "printf new > .doc.txt.tmp && mv .doc.txt.tmp doc.txt && mkdir marker");
    EXPECT_EQ(Before(WaitFor(Action::Added, "marker"), "marker"),
              "Added:.doc.txt.tmp;Modified:.doc.txt.tmp;Removed:doc.txt;OldName:.doc.txt.tmp;NewName:doc.txt;");
}

// A temporary file a broken-off save left is not reported: not when its folder moves into the
// tree, not when it goes. Names that only look alike are files like any other.
TEST_F(DirectoryChangeWatcherTest, TemporaryFilesOfSavesAreNeverReported)
{
    const fs::path outside = root_.string() + "-outside";
    fs::create_directories(outside / "kept");
    std::ofstream(outside / "kept" / ".saving-0123456789abcdef") << "cut";
    std::ofstream(outside / "kept" / ".saving-0123456789ABCDEF") << "upper case";
    std::ofstream(outside / "kept" / "data") << "data";
    ASSERT_TRUE(Start());
    fs::rename(outside / "kept", root_ / "kept");
    fs::remove_all(outside);
    fs::remove(root_ / "kept" / ".saving-0123456789abcdef");
    std::ofstream(root_ / ".saving-fedcba9876543210") << "another";
    fs::rename(root_ / ".saving-fedcba9876543210", root_ / ".saving-0000000000000000");
    fs::remove(root_ / ".saving-0000000000000000");
    fs::create_directory(root_ / "marker");
    EXPECT_EQ(Before(WaitFor(Action::Added, "marker"), "marker"),
              "Added:kept;Added:kept\\.saving-0123456789ABCDEF;Added:kept\\data;");
}

}  // namespace
