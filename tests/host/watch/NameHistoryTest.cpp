#include "tests/host/watch/WatchFixture.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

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
        const auto deadline = std::chrono::steady_clock::now() + TestSupport::Scaled(std::chrono::seconds(30));
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                held = first;
                faults = HistoryFaults(changes_, held);
            }
            disk = Tree(root_);
            if (held == disk || std::chrono::steady_clock::now() > deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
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

// Swaps two entries in one step (renameat2 with RENAME_EXCHANGE), as `mv --exchange` does.
#define EXCHANGE(a, b)                                                                                      \
    "python3 -c 'import ctypes, sys; sys.exit(ctypes.CDLL(None).renameat2(-100, sys.argv[1].encode(), -100, " \
    "sys.argv[2].encode(), 2))' " a " " b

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
    // Two entries swapped in one step: each name holds the other's entry, watched under it.
    {"FoldersExchanged", "mkdir -p W/a/a1 W/b/b1", EXCHANGE("W/a", "W/b"), ": > W/a/x.txt && : > W/b/y.txt"},
    {"FoldersInTwoFoldersExchanged", "mkdir -p W/p/a/a1 W/q/b/b1", EXCHANGE("W/p/a", "W/q/b"),
     ": > W/p/a/x.txt && : > W/q/b/y.txt"},
    {"FolderAndFileExchanged", "mkdir -p W/a/a1 && : > W/f", EXCHANGE("W/a", "W/f"), ": > W/f/x.txt"},
    {"FilesExchanged", ": > W/fa && : > W/fb", EXCHANGE("W/fa", "W/fb"), ": > W/fc"},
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

// Takes from the calling thread, while it lives, the power to open any folder whatever its mode
// (the threads it starts meanwhile keep that loss), so that a folder's mode keeps a test run as
// root out as it keeps a player out.
class WithoutReadingEveryFolder {
public:
    WithoutReadingEveryFolder()
    {
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~WithoutReadingEveryFolder()
    {
        if (lowered_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    WithoutReadingEveryFolder(const WithoutReadingEveryFolder&) = delete;
    WithoutReadingEveryFolder& operator=(const WithoutReadingEveryFolder&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

// A folder that comes in unreadable is given; once its mode lets it be read, it is read and
// watched, so what is made in it is reported.
TEST_F(NameHistoryTest, AFolderMadeReadableIsReadAndWatched)
{
    const WithoutReadingEveryFolder mortal;
    ASSERT_TRUE(Start());
    const std::set<std::string> first = Tree(root_);
    ASSERT_EQ(::mkdir((root_ / "locked").c_str(), 0), 0);
    WaitFor(Action::Added, "locked");
    fs::permissions(root_ / "locked", fs::perms::owner_all);
    fs::create_directory(root_ / "locked" / "sub");
    std::ofstream(root_ / "locked" / "after.txt") << "x";
    ExpectAHistoryOfTheTree(first);
}

// Many rounds of folders moved in (or made) and changed at once, as fast as the system takes
// the changes, so that they come while the watcher reads the folder: 40 rounds, each on a folder
// of its own, moved in from outside with 2,000 files (or made under one name and renamed), then
// changed by the counts below.
struct Churn {
    const char* name;
    bool madeAndRenamed;  // made as d<r>/in and renamed e<r> instead of moved in
    int renamed;          // files renamed to a new name
    int renamedOver;      // files renamed over another file
    int removed;          // files removed
    int copied;           // files written under a hidden name and renamed to theirs, a copier's way
};

const Churn kChurns[] = {
    {"MovedInAndChangedAtOnce", false, 40, 40, 40, 0},
    {"MovedInAndCopiedIntoAtOnce", false, 0, 0, 0, 10},
    {"MovedInAndEverythingAtOnce", false, 20, 20, 20, 5},
    {"MadeRenamedAndWrittenIn", true, 0, 0, 0, 2},
};

constexpr int kChurnRounds = 40;
constexpr int kChurnFiles = 2000;

void Write(const fs::path& path, const char* bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(fd, bytes, std::strlen(bytes));
    ::close(fd);
}

class ChurnTest : public NameHistoryTest, public ::testing::WithParamInterface<Churn> {};

TEST_P(ChurnTest, ChangesAreAHistoryOfTheNamesGiven)
{
    const Churn& c = GetParam();
    const fs::path outside = root_.string() + "-outside";
    fs::remove_all(outside);
    fs::create_directories(outside);
    if (!c.madeAndRenamed)
        RunShell(outside, "for r in $(seq 0 " + std::to_string(kChurnRounds - 1) + "); do mkdir r$r && (cd r$r && seq -f f%g.txt 0 " +
                              std::to_string(kChurnFiles - 1) + " | xargs touch); done");
    ASSERT_TRUE(Start());
    const std::set<std::string> first = Tree(root_);
    const auto file = [](const fs::path& folder, const std::string& name) { return (folder / name).string(); };
    for (int r = 0; r < kChurnRounds; ++r) {
        const std::string round = std::to_string(r);
        fs::path folder = root_ / ("r" + round);
        if (c.madeAndRenamed) {
            fs::create_directories(root_ / ("d" + round) / "in");
            Write(root_ / ("d" + round) / "in" / "a", "a");
            folder = root_ / ("e" + round);
            ::rename((root_ / ("d" + round)).c_str(), folder.c_str());
            Write(folder / "in" / "x", "x");
        } else {
            ::rename((outside / ("r" + round)).c_str(), folder.c_str());
        }
        for (int i = 0; i < c.renamed; ++i)
            ::rename(file(folder, "f" + std::to_string(kChurnFiles - 1 - i) + ".txt").c_str(),
                     file(folder, "g" + std::to_string(i) + ".txt").c_str());
        for (int i = 0; i < c.renamedOver; ++i)
            ::rename(file(folder, "f" + std::to_string(100 + i) + ".txt").c_str(),
                     file(folder, "f" + std::to_string(200 + i) + ".txt").c_str());
        for (int i = 0; i < c.removed; ++i)
            ::unlink(file(folder, "f" + std::to_string(300 + i) + ".txt").c_str());
        for (int i = 0; i < c.copied; ++i) {
            const std::string name = "f" + std::to_string(400 + i) + ".txt";
            Write(folder / ("." + name + ".Xy12Ab"), "copied");
            ::rename(file(folder, "." + name + ".Xy12Ab").c_str(), file(folder, name).c_str());
            Write(folder / (".n" + name + ".Zz99Qq"), "new");
            ::rename(file(folder, ".n" + name + ".Zz99Qq").c_str(), file(folder, "n" + name).c_str());
        }
    }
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
