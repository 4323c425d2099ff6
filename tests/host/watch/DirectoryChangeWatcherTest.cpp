#include "tests/host/watch/WatchFixture.h"

#include "host/text/LoosePath.h"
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
#include <optional>
#include <unistd.h>

namespace {

using namespace WatchTest;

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

// Files moved in from outside, one after another, into folders made one after another, racing
// the reading each new folder gets: every file is reported added once, whether the folder's
// reading or its watch saw it.
TEST_F(DirectoryChangeWatcherTest, FilesMovedIntoAFolderAsItIsReadAreAddedOnce)
{
    constexpr int kRounds = 100;
    constexpr int kFiles = 200;
    ASSERT_TRUE(Start());
    const fs::path source = root_.string() + "-source";
    fs::create_directories(source);
    for (int r = 0; r < kRounds; ++r) {
        const fs::path folder = root_ / ("d" + std::to_string(r));
        fs::create_directory(folder);
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "f" + std::to_string(i);
            std::ofstream(source / name).close();
            fs::rename(source / name, folder / name);
        }
    }
    fs::create_directory(root_ / "marker");
    const auto changes = WaitFor(Action::Added, "marker");
    fs::remove_all(source);
    std::map<std::string, int> added;
    for (const Change& c : changes)
        added[c.name] += c.action == Action::Added;
    int twice = 0;
    int missing = 0;
    for (int r = 0; r < kRounds; ++r) {
        for (int i = 0; i < kFiles; ++i) {
            const int count = added["d" + std::to_string(r) + "\\f" + std::to_string(i)];
            twice += count > 1;
            missing += count == 0;
        }
    }
    EXPECT_EQ(twice, 0) << "files reported added more than once";
    EXPECT_EQ(missing, 0) << "files never reported added";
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

// A name as a script is given it: a file made in the watched folder, then the marker.
struct SpelledName {
    const char* name;
    const char* file;      // UTF-8, as on the disk
    const char* reported;  // code page 932, or nothing when the change is left out
};

const SpelledName kSpelledNames[] = {
    {"Plain", "x_a.txt", "x_a.txt"},
    {"Japanese", "x_\xe8\xa1\xa8\xe3\x82\xbd\xe8\x83\xbd.txt", "x_\x95\x5c\x83\x5c\x94\x5c.txt"},
    {"QuestionMark", "x_?.txt", "x_?.txt"},
    {"Accent", "x_\xc3\xa9.txt", nullptr},
    {"SharpS", "\xc3\x9f.txt", nullptr},
    {"Hangul", "\xed\x95\x9c\xea\xb5\xad.txt", nullptr},
    {"Emoji", "\xf0\x9f\x98\x80.txt", nullptr},
    {"SecondByteBar", "x_\xe3\x83\x9d.txt", "x_\x83\x7c.txt"},
    // Code page 932 spells it, but a script's backslash is a separator: x\y.txt opens x/y.txt.
    {"Backslash", "x\\y.txt", nullptr},
    {"NotUtf8", "x_\xff.txt", nullptr},
};

class SpelledNameTest : public DirectoryChangeWatcherTest, public ::testing::WithParamInterface<SpelledName> {};

// A name code page 932 cannot spell is never handed on under another spelling (é as ?), nor one
// whose spelling would open another file (x\y.txt as x/y.txt): its changes are left out, and
// standard error says so once. A name reported opens the file it was reported for.
TEST_P(SpelledNameTest, IsReportedAsItIsOrLeftOut)
{
    const SpelledName& c = GetParam();
    // What a script would open by a reported name, were it there.
    fs::create_directories(root_ / "x");
    std::ofstream(root_ / "x" / "y.txt.moved") << "another file";
    ASSERT_TRUE(Start());
    testing::internal::CaptureStderr();
    std::ofstream(root_ / c.file) << c.name;
    fs::rename(root_ / c.file, root_ / (std::string(c.file) + ".moved"));
    fs::create_directory(root_ / "marker");
    const std::string changes = Before(WaitFor(Action::Added, "marker"), "marker");
    watcher_.Stop();
    const std::string said = testing::internal::GetCapturedStderr();
    if (c.reported != nullptr) {
        const std::string name = c.reported;
        EXPECT_EQ(changes, "Added:" + name + ";Modified:" + name + ";OldName:" + name + ";NewName:" + name + ".moved;");
        EXPECT_EQ(said.find("cannot spell"), std::string::npos) << said;
        // The name reported opens the very file it was reported for.
        const std::optional<std::string> disk = Host::MapLoosePath(root_.string() + "\\" + name + ".moved");
        ASSERT_TRUE(disk.has_value());
        std::string content;
        std::getline(std::ifstream(*disk), content);
        EXPECT_EQ(content, c.name);
    } else {
        EXPECT_EQ(changes, "");
        const std::string saying = "leaves out changes of names code page 932 cannot spell";
        const std::string::size_type at = said.find(saying);
        ASSERT_NE(at, std::string::npos) << said;
        EXPECT_EQ(said.find(saying, at + saying.size()), std::string::npos) << "said more than once: " << said;
    }
}

INSTANTIATE_TEST_SUITE_P(Names, SpelledNameTest, ::testing::ValuesIn(kSpelledNames),
                         [](const ::testing::TestParamInfo<SpelledName>& info) { return std::string(info.param.name); });

// Folders moved out of the tree and into it: a shell command run beside the watched folder
// ("W" is the watched folder, "O" a folder outside it), then the marker.
struct FolderMove {
    const char* name;
    const char* before;    // run before the watch starts
    const char* command;   // run while watching
    const char* expected;  // every change before the marker
};

const FolderMove kFolderMoves[] = {
    {"SubfolderMovedOut", "mkdir -p W/sub", "mv W/sub O/sub && printf g > O/sub/ghost.txt && printf h >> O/sub/ghost.txt",
     "Removed:sub;"},
    {"DeepFolderMovedOut", "mkdir -p W/sub/deep", "mv W/sub O/sub && printf g > O/sub/deep/ghost.txt && mkdir O/sub/deep/more",
     "Removed:sub;"},
    {"MovedOutThenRenamedThere", "mkdir -p W/sub", "mv W/sub O/sub && mv O/sub O/other && printf g > O/other/ghost.txt",
     "Removed:sub;"},
    {"MovedWithinTheTree", "mkdir -p W/sub W/to", "mv W/sub W/to/sub && : > W/to/sub/new.txt",
     "OldName:sub;NewName:to\\sub;Added:to\\sub\\new.txt;"},
    // A file made at once in a folder moved in is seen by the folder's scan or its watch: its
    // name sorts after the folder's other files either way.
    {"MovedIn", "mkdir -p O/in && : > O/in/old.txt", "mv O/in W/in && : > W/in/zz.txt",
     "Added:in;Added:in\\old.txt;Added:in\\zz.txt;"},
    {"MovedOutAndBackIn", "mkdir -p W/sub", "mv W/sub O/sub && : > O/sub/ghost.txt && mv O/sub W/back && : > W/back/zz.txt",
     "Removed:sub;Added:back;Added:back\\ghost.txt;Added:back\\zz.txt;"},
    // A folder renamed or moved in over an empty one: the one there ends, and the folder in its
    // place is watched under the name.
    {"RenamedOverAnEmptyFolder", "mkdir -p W/a W/b && : > W/a/x.txt", "mv -T W/a W/b && : > W/b/y.txt",
     "Removed:b;OldName:a;NewName:b;Added:b\\y.txt;"},
    {"MovedInOverAnEmptyFolder", "mkdir -p W/b O/a && : > O/a/x.txt", "mv -T O/a W/b && : > W/b/y.txt",
     "Added:b\\x.txt;Added:b\\y.txt;"},
    // A folder whose name code page 932 cannot spell comes into sight with everything in it, as
    // one moved in does.
    {"RenamedFromAnUnspellableName", "mkdir -p W/caf\xc3\xa9/in && : > W/caf\xc3\xa9/a.txt", "mv W/caf\xc3\xa9 W/cafe",
     "Added:cafe;Added:cafe\\a.txt;Added:cafe\\in;"},
    {"RenamedToAnUnspellableName", "mkdir -p W/cafe/in && : > W/cafe/a.txt",
     "mv W/cafe W/caf\xc3\xa9 && : > W/caf\xc3\xa9/b.txt", "Removed:cafe;"},
};

class FolderMoveTest : public DirectoryChangeWatcherTest, public ::testing::WithParamInterface<FolderMove> {};


TEST_P(FolderMoveTest, ReportsOnlyWhatIsInTheTree)
{
    const FolderMove& c = GetParam();
    const fs::path outside = root_.string() + "-outside";
    fs::remove_all(outside);
    fs::create_directories(outside);
    RunShell(root_, InFolders(c.before, root_, outside));
    ASSERT_TRUE(Start());
    RunShell(root_, InFolders(c.command, root_, outside) + " && mkdir " + InFolders("W/marker", root_, outside));
    EXPECT_EQ(Before(WaitFor(Action::Added, "marker"), "marker"), c.expected);
    fs::remove_all(outside);
}

INSTANTIATE_TEST_SUITE_P(Moves, FolderMoveTest, ::testing::ValuesIn(kFolderMoves),
                         [](const ::testing::TestParamInfo<FolderMove>& info) { return std::string(info.param.name); });

// The watched folder itself goes and a folder is made again at its path: the new one is
// watched, nothing done to the old one at its new place is reported, and standard error says
// that the watch went and came back.
struct RootGoes {
    const char* name;
    const char* command;   // "W" the watched folder, "O" a path outside it
    const char* expected;  // every change before the marker
};

// The new folder's file is seen by its scan or by its watch, so it is made without a write.
const RootGoes kRootGoes[] = {
    {"Removed", "rm W/a.txt && rm -r W/sub && rmdir W && mkdir W && : > W/back.txt",
     "Removed:a.txt;Removed:sub;Added:back.txt;"},
    // The names given of the folder that went are no longer at the watched path.
    {"MovedAway", "mv W O && printf g > O/ghost.txt && : > O/sub/ghost.txt && mkdir W && : > W/back.txt",
     "Removed:a.txt;Removed:sub;Added:back.txt;"},
};

class RootGoesTest : public DirectoryChangeWatcherTest, public ::testing::WithParamInterface<RootGoes> {};

TEST_P(RootGoesTest, TheFolderMadeAgainIsWatched)
{
    const RootGoes& c = GetParam();
    const fs::path outside = root_.string() + "-gone";
    fs::remove_all(outside);
    std::ofstream(root_ / "a.txt") << "a";
    fs::create_directory(root_ / "sub");
    ASSERT_TRUE(Start());
    testing::internal::CaptureStderr();
    RunShell(root_.parent_path(), InFolders(c.command, root_, outside));
    fs::create_directory(root_ / "marker");
    const std::vector<Change> changes = WaitFor(Action::Added, "marker");
    watcher_.Stop();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Before(changes, "marker"), c.expected);
    EXPECT_NE(said.find("was removed or moved away"), std::string::npos) << said;
    EXPECT_NE(said.find("watches " + root_.string() + " again"), std::string::npos) << said;
    fs::remove_all(outside);
}

INSTANTIATE_TEST_SUITE_P(Roots, RootGoesTest, ::testing::ValuesIn(kRootGoes),
                         [](const ::testing::TestParamInfo<RootGoes>& info) { return std::string(info.param.name); });

// The watched folder's path comes to lead to another folder while the folder itself stays (a
// folder above it is renamed, or the link it was given by is replaced): that is the watched
// folder moving away, and the folder now at its path is the one watched. "P" is the folder the
// watched path "P/w" is in, "T" a folder the path first leads to through a link, "O" a path
// outside.
struct RootPathMoves {
    const char* name;
    const char* before;    // run before the watch starts
    const char* command;   // run while watching
    const char* expected;  // every change before the marker
};

const RootPathMoves kRootPathMoves[] = {
    {"ParentRenamed", "mkdir -p P/w", "mv P O && printf g > O/w/ghost.txt && mkdir -p P/w && : > P/w/back.txt",
     "Added:back.txt;"},
    {"LinkReplacedByAFolder", "mkdir -p P T && ln -s T P/w",
     "rm P/w && mkdir P/w && printf g > T/ghost.txt && : > P/w/back.txt", "Added:back.txt;"},
    {"LinkPointedElsewhere", "mkdir -p P T O && ln -s T P/w && : > O/a-there.txt",
     "rm P/w && ln -s O P/w && printf g > T/ghost.txt && : > P/w/back.txt", "Added:a-there.txt;Added:back.txt;"},
};

class RootPathMovesTest : public DirectoryChangeWatcherTest, public ::testing::WithParamInterface<RootPathMoves> {};


TEST_P(RootPathMovesTest, TheFolderNowAtThePathIsWatched)
{
    const RootPathMoves& c = GetParam();
    const std::map<char, fs::path> paths = {{'P', root_ / "p"}, {'T', root_ / "t"}, {'O', root_ / "o"}};
    const fs::path watched = root_ / "p" / "w";
    RunShell(root_, InPaths(c.before, paths));
    ASSERT_TRUE(Start(watched));
    testing::internal::CaptureStderr();
    RunShell(root_, InPaths(c.command, paths));
    fs::create_directory(watched / "marker");
    const std::vector<Change> changes = WaitFor(Action::Added, "marker");
    watcher_.Stop();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Before(changes, "marker"), c.expected);
    EXPECT_NE(said.find("was removed or moved away"), std::string::npos) << said;
    EXPECT_NE(said.find("watches " + watched.string() + " again"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Roots, RootPathMovesTest, ::testing::ValuesIn(kRootPathMoves),
                         [](const ::testing::TestParamInfo<RootPathMoves>& info) { return std::string(info.param.name); });


// The watcher reads a tree and reports what it finds Added: a folder moved in, an archive
// extracted, the watched folder read again after the system's queue of changes overflowed, the
// watched folder put back by moving a full folder onto its path. What it read is a fact about the
// folder, not about the next change: each later change of those files is reported. The files are
// W/in/a.txt, b.txt and c.txt ("W" the watched folder, "O" a folder outside it).
struct TreeRead {
    const char* name;
    const char* before;    // run before the watch starts
    const char* read;      // run while watching; none: the queue overflows and the tree is read again
    const char* then;      // run once the read is reported; none: each file saved twice, as the game saves
    const char* expected;  // every change after that, up to the marker
};

constexpr char kSavedTwice[] = "Modified:in\\a.txt;Modified:in\\b.txt;Modified:in\\c.txt;"
                               "Modified:in\\a.txt;Modified:in\\b.txt;Modified:in\\c.txt;";

const TreeRead kTreeReads[] = {
    // Control: files made in the tree are seen made, not read.
    {"MadeInTheTree", "mkdir -p W/in", "for f in a b c; do : > W/in/$f.txt; done", nullptr, kSavedTwice},
    {"FolderMovedIn", "mkdir -p O/in && for f in a b c; do : > O/in/$f.txt; done", "mv O/in W/in", nullptr, kSavedTwice},
    {"Extracted", "mkdir -p O/in && for f in a b c; do : > O/in/$f.txt; done && tar -cf O/in.tar -C O in",
     "tar -xf O/in.tar -C W", nullptr, kSavedTwice},
    {"ReadAgainAfterTheQueueOverflowed", "mkdir -p W/in && for f in a b c; do : > W/in/$f.txt; done", nullptr, nullptr,
     kSavedTwice},
    {"RootPutBackByAMovedFolder", "mkdir -p O/full/in && for f in a b c; do : > O/full/in/$f.txt; done",
     "rmdir W && mv O/full W", nullptr, kSavedTwice},
    // Another program moves a file in from outside over each file read: the name given now holds
    // other content.
    {"FileMovedInOverAReadFile", "mkdir -p O/in O/new && for f in a b c; do : > O/in/$f.txt; : > O/new/$f.txt; done",
     "mv O/in W/in", "for f in a b c; do mv O/new/$f.txt W/in/$f.txt; done",
     "Modified:in\\a.txt;Modified:in\\b.txt;Modified:in\\c.txt;"},
};

class TreeReadTest : public DirectoryChangeWatcherTest, public ::testing::WithParamInterface<TreeRead> {};

TEST_P(TreeReadTest, LaterChangesOfWhatItReadAreReported)
{
    const TreeRead& c = GetParam();
    const fs::path outside = root_.string() + "-outside";
    fs::remove_all(outside);
    fs::create_directories(outside);
    RunShell(root_, InFolders(c.before, root_, outside));
    ASSERT_TRUE(Start());
    testing::internal::CaptureStderr();
    if (!MakeChanges(c.read, outside))
        GTEST_SKIP() << "the system's queue is too large to overflow";
    // A folder made after the read is reported after it.
    fs::create_directory(root_ / "ready");
    if (c.read != nullptr) {
        EXPECT_TRUE(Has(WaitFor(Action::Added, "in\\c.txt"), Action::Added, "in\\c.txt"));
    }
    WaitFor(Action::Added, "ready");
    if (c.then != nullptr) {
        RunShell(root_, InFolders(c.then, root_, outside));
    } else {
        for (int round = 0; round < 2; ++round)
            for (const char* file : {"a.txt", "b.txt", "c.txt"})
                ASSERT_TRUE(Save(root_ / "in" / file, "saved " + std::to_string(round)));
    }
    fs::create_directory(root_ / "marker");
    const std::vector<Change> changes = WaitFor(Action::Added, "marker");
    watcher_.Stop();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Between(changes, "ready", "marker"), c.expected);
    fs::remove_all(outside);
}

INSTANTIATE_TEST_SUITE_P(Reads, TreeReadTest, ::testing::ValuesIn(kTreeReads),
                         [](const ::testing::TestParamInfo<TreeRead>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

using namespace WatchTest;

// When the system's queue of changes overflows, the changes it dropped are lost: the watcher
// reads its tree again, so a folder moved out meanwhile is no longer watched and one made
// meanwhile is. The handler holds the watch thread while the queue fills.
TEST_F(DirectoryChangeWatcherTest, AfterTheQueueOverflowsTheTreeIsReadAgain)
{
    long queued = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
    if (queued <= 0 || queued > 200000)
        GTEST_SKIP() << "the system's queue holds " << queued << " changes";
    const fs::path outside = root_.string() + "-outside";
    fs::remove_all(outside);
    fs::create_directories(outside);
    fs::create_directory(root_ / "keep");
    bool hold = true;
    ASSERT_TRUE(watcher_.Start(root_.string(), [this, &hold](const std::vector<Change>& batch) {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [&] { return !hold; });
        changes_.insert(changes_.end(), batch.begin(), batch.end());
        arrived_.notify_all();
    }));
    testing::internal::CaptureStderr();
    fs::create_directory(root_ / "first");
    // More than the queue holds (a file made is two changes, made and closed), beyond what the
    // watch thread read before the handler held it.
    const long files = queued / 2 + queued / 8;
    for (long i = 0; i <= files; ++i)
        std::ofstream(root_ / ("d" + std::to_string(i)));
    fs::rename(root_ / "keep", outside / "keep");
    fs::create_directory(root_ / "newdir");
    {
        std::lock_guard lock(mutex_);
        hold = false;
        arrived_.notify_all();
    }
    std::ofstream(outside / "keep" / "gone.txt") << "g";
    std::ofstream(root_ / "newdir" / "late.txt") << "l";
    WaitFor(Action::Added, "newdir\\late.txt");
    fs::create_directory(root_ / "marker");
    const std::vector<Change> changes = WaitFor(Action::Added, "marker");
    watcher_.Stop();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Has(changes, Action::Removed, "keep"));
    EXPECT_TRUE(Has(changes, Action::Added, "newdir"));
    EXPECT_TRUE(Has(changes, Action::Added, "newdir\\late.txt"));
    EXPECT_TRUE(Has(changes, Action::Added, "d" + std::to_string(files)));
    for (const Change& c : changes)
        EXPECT_NE(c.name.rfind("keep\\", 0), 0u) << "a change in a folder moved out: " << c.name;
    EXPECT_NE(said.find("read the folder again"), std::string::npos) << said;
    fs::remove_all(outside);
}

}  // namespace
