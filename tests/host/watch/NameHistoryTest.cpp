#include "tests/host/watch/WatchFixture.h"

#include <sys/inotify.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace WatchTest;

// The changes a script gets, replayed over the names it holds, are a history: no change names a
// name never given, none adds one held already, and once the changes stop the names held are
// the tree on disk.
class NameHistoryTest : public DirectoryChangeWatcherTest {
protected:
    // Waits until the names the changes leave are the tree on disk (or 30 s); "" when they are,
    // else what differs.
    std::string Settled(const std::set<std::string>& first, std::string& faults)
    {
        std::set<std::string> held;
        std::set<std::string> disk;
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, TestSupport::Scaled(std::chrono::seconds(30)), [&] {
            held = first;
            faults = HistoryFaults(changes_, held);
            disk = Tree(root_);
            return held == disk;
        });
        std::string differs;
        for (const std::string& name : held)
            if (disk.count(name) == 0)
                differs += "held, not on disk: " + name + "\n";
        for (const std::string& name : disk)
            if (held.count(name) == 0)
                differs += "on disk, never given: " + name + "\n";
        return differs;
    }

    // Makes the marker; once it is reported, the changes replayed over first are a history that
    // ends at the tree on disk, and every folder of it is watched.
    void ExpectAHistoryOfTheTree(const std::set<std::string>& first)
    {
        fs::create_directory(root_ / "marker");
        WaitFor(Action::Added, "marker");
        std::string faults;
        EXPECT_EQ(Settled(first, faults), "");
        EXPECT_EQ(faults, "");
        ExpectEveryFolderWatched();
    }

    // Whether every folder of the tree has a watch of its own (watches of the folders above the
    // root tell of nothing made in them).
    void ExpectEveryFolderWatched()
    {
        std::size_t folders = 1;
        for (const auto& entry : fs::recursive_directory_iterator(root_))
            folders += fs::is_directory(fs::symlink_status(entry.path()));
        std::size_t watches = 0;
        for (const unsigned mask : WatchMasks())
            watches += (mask & IN_CREATE) != 0;
        EXPECT_EQ(watches, folders);
    }
};

// Folders made or moved in and renamed at once, while the watch thread is held as a stopped
// program is ("W" the watched folder, "O" one outside): every folder is watched under the name
// it has now, so files written in them later are reported too.
struct HeldMove {
    const char* name;
    const char* before;  // run before the watch starts
    const char* held;    // run while the watch thread is held
    const char* later;   // run once it reads again
};

#define THREE_FILES_IN(folder) "for f in a b c; do : > " folder "/$f.txt; : > " folder "/in/$f.txt; done"

const HeldMove kHeldMoves[] = {
    // Control: the folder keeps its name.
    {"MadeAndKept", ":", "mkdir -p W/d/in && " THREE_FILES_IN("W/d"), ": > W/d/x.txt && : > W/d/in/x.txt"},
    {"MadeAndRenamed", ":", "mkdir -p W/d/in && " THREE_FILES_IN("W/d") " && mv W/d W/e", ": > W/e/x.txt && : > W/e/in/x.txt"},
    {"MovedInAndRenamed", "mkdir -p O/d/in && " THREE_FILES_IN("O/d"), "mv O/d W/d && mv W/d W/e",
     ": > W/e/x.txt && : > W/e/in/x.txt"},
    {"MadeAndMovedIntoAFolderMadeAfterIt", ":", "mkdir -p W/d/in && " THREE_FILES_IN("W/d") " && mkdir W/s && mv W/d W/s/e",
     ": > W/s/e/x.txt && : > W/s/e/in/x.txt"},
    {"SubfolderRenamedAsItsFolderIsMade", ":", "mkdir -p W/d/in && " THREE_FILES_IN("W/d") " && mv W/d/in W/d/out",
     ": > W/d/x.txt && : > W/d/out/x.txt"},
    // The name the first change gave leads to another folder by the time it is read.
    {"RenamedAndMadeAgain", ":", "mkdir -p W/d/in && " THREE_FILES_IN("W/d") " && mv W/d W/e && mkdir -p W/d/new",
     ": > W/e/in/x.txt && : > W/d/new/x.txt"},
    {"RenamedTwiceAndMadeAgain", ":", "mkdir -p W/d/in && " THREE_FILES_IN("W/d") " && mv W/d W/e && mkdir W/d && mv W/e W/f",
     ": > W/f/in/x.txt && : > W/d/x.txt"},
};

class HeldMoveTest : public NameHistoryTest, public ::testing::WithParamInterface<HeldMove> {};

TEST_P(HeldMoveTest, EveryFolderIsWatchedUnderTheNameItHasNow)
{
    const HeldMove& c = GetParam();
    const fs::path outside = root_.string() + "-outside";
    fs::remove_all(outside);
    fs::create_directories(outside);
    RunShell(root_, InFolders(c.before, root_, outside));
    ASSERT_TRUE(Start());
    const std::set<std::string> first = Tree(root_);
    Hold();
    RunShell(root_, InFolders(c.held, root_, outside));
    Release();
    fs::create_directory(root_ / "ready");
    WaitFor(Action::Added, "ready");
    RunShell(root_, InFolders(c.later, root_, outside));
    ExpectAHistoryOfTheTree(first);
    fs::remove_all(outside);
}

INSTANTIATE_TEST_SUITE_P(Moves, HeldMoveTest, ::testing::ValuesIn(kHeldMoves),
                         [](const ::testing::TestParamInfo<HeldMove>& info) { return std::string(info.param.name); });

// Many rounds of folders moved in (or made) and changed at once, without a pause: a shell loop
// over $r from 0 to 19, each round on its own folder ("W" watched, "O" outside, where "before"
// made O/r$r with files f0.txt to f1999.txt).
struct Churn {
    const char* name;
    bool filled;        // whether O/r0 .. O/r19 are made first, 2,000 files each
    const char* round;  // one round
};

const Churn kChurns[] = {
    // Files renamed, others renamed over a third, some removed, as the folder is read.
    {"MovedInAndChangedAtOnce", true,
     "mv O/r$r W/r$r && for i in 1 2 3 4 5 6 7 8 9; do mv W/r$r/f199$i.txt W/r$r/g$i.txt && "
     "mv W/r$r/f1$i.txt W/r$r/f2$i.txt && rm W/r$r/f3$i.txt; done"},
    // A copier's pattern: written under a hidden temporary name, renamed to its own.
    {"MovedInAndCopiedIntoAtOnce", true,
     "mv O/r$r W/r$r && for i in 1 2 3 4 5; do printf x > W/r$r/.f$i.txt.Xy12Ab && "
     "mv W/r$r/.f$i.txt.Xy12Ab W/r$r/f$i.txt && printf y > W/r$r/.n$i.txt.Zz99Qq && mv W/r$r/.n$i.txt.Zz99Qq W/r$r/n$i.txt; done"},
    // Made under a name and renamed at once, then written in.
    {"MadeRenamedAndWrittenIn", false,
     "mkdir -p W/d$r/in && : > W/d$r/in/a && mv W/d$r W/e$r && : > W/e$r/x && : > W/e$r/in/x"},
    {"MovedInRenamedAndWrittenIn", true, "mv O/r$r W/d$r && mv W/d$r W/e$r && : > W/e$r/x && mv W/e$r/f5.txt W/e$r/y"},
};

class ChurnTest : public NameHistoryTest, public ::testing::WithParamInterface<Churn> {};

TEST_P(ChurnTest, ChangesAreAHistoryOfTheNamesGiven)
{
    const Churn& c = GetParam();
    const fs::path outside = root_.string() + "-outside";
    fs::remove_all(outside);
    fs::create_directories(outside);
    if (c.filled)
        RunShell(outside, "for r in $(seq 0 19); do mkdir r$r && (cd r$r && seq -f f%g.txt 0 1999 | xargs touch); done");
    ASSERT_TRUE(Start());
    const std::set<std::string> first = Tree(root_);
    RunShell(root_, InFolders(std::string("for r in $(seq 0 19); do ") + c.round + "; done", root_, outside));
    ExpectAHistoryOfTheTree(first);
    fs::remove_all(outside);
}

INSTANTIATE_TEST_SUITE_P(Rounds, ChurnTest, ::testing::ValuesIn(kChurns),
                         [](const ::testing::TestParamInfo<Churn>& info) { return std::string(info.param.name); });

// Files appended to just before the root's path comes to lead elsewhere, while the watch thread
// is held: the changes it reads of the watched folder are reported, then the root going. "P" is
// the folder the watched path "P/w" is in, "T" a folder the path first leads to through a link,
// "O" another folder; F is the folder holding f0.txt .. f9.txt.
struct RootMovesAfterChanges {
    const char* name;
    const char* before;  // run before the watch starts
    const char* folder;  // where the files are: "P/w" or "T"
    const char* moves;   // run while held, after the appends; none for the control
};

const RootMovesAfterChanges kRootMovesAfterChanges[] = {
    {"NothingMoves", "mkdir -p P/w", "P/w", nullptr},
    {"FolderAboveRenamed", "mkdir -p P/w", "P/w", "mv P P.old"},
    {"FolderAboveMovedAway", "mkdir -p P/w O", "P/w", "mv P O/moved"},
    {"LinkPointedElsewhere", "mkdir -p P T O && ln -s T P/w", "T", "rm P/w && ln -s O P/w"},
    {"LinkReplacedByAFolder", "mkdir -p P T && ln -s T P/w", "T", "rm P/w && mkdir P/w"},
};

class RootMovesAfterChangesTest : public DirectoryChangeWatcherTest,
                                  public ::testing::WithParamInterface<RootMovesAfterChanges> {};

TEST_P(RootMovesAfterChangesTest, ChangesReadBeforeAreReported)
{
    const RootMovesAfterChanges& c = GetParam();
    const std::map<char, fs::path> paths = {{'P', root_ / "p"}, {'T', root_ / "t"}, {'O', root_ / "o"}};
    const fs::path watched = root_ / "p" / "w";
    RunShell(root_, InPaths(c.before, paths));
    const std::string files = InPaths(c.folder, paths);
    RunShell(root_, "for i in 0 1 2 3 4 5 6 7 8 9; do printf a > " + files + "/f$i.txt; done");
    ASSERT_TRUE(Start(watched));
    testing::internal::CaptureStderr();
    Hold(watched);
    std::string held = "for i in 0 1 2 3 4 5 6 7 8 9; do printf b >> " + files + "/f$i.txt; done";
    if (c.moves != nullptr)
        held += std::string(" && ") + InPaths(c.moves, paths);
    RunShell(root_, held);
    Release();
    // The folder at the watched path now, with the marker in it.
    fs::create_directories(watched / "marker");
    const std::vector<Change> changes = WaitFor(Action::Added, "marker");
    watcher_.Stop();
    testing::internal::GetCapturedStderr();
    std::string expected;
    for (int i = 0; i < 10; ++i)
        expected += "Modified:f" + std::to_string(i) + ".txt;";
    // The names of the folder that moved away are no longer at the watched path.
    if (c.moves != nullptr) {
        for (int i = 0; i < 10; ++i)
            expected += "Removed:f" + std::to_string(i) + ".txt;";
        expected += "Removed:hold;";
    }
    EXPECT_EQ(Between(changes, "hold", "marker"), expected);
}

INSTANTIATE_TEST_SUITE_P(Roots, RootMovesAfterChangesTest, ::testing::ValuesIn(kRootMovesAfterChanges),
                         [](const ::testing::TestParamInfo<RootMovesAfterChanges>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
