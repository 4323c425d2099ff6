#include "tests/host/watch/WatchFixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace WatchTest;

// How often the thread went to sleep: each wake-up of a waiting thread follows one.
long Sleeps(int tid)
{
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

// 10,000 reads in a second, as a game reads its folder every frame: the folder listed and its
// files opened and read, in bursts of 100 every 10 ms.
void ReadOften(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    for (int burst = 0; burst < 100; ++burst) {
        for (int i = 0; i < 100; ++i) {
            if (i % 10 == 0 || files.empty()) {
                if (DIR* dir = ::opendir(folder.c_str())) {
                    while (::readdir(dir) != nullptr) {
                    }
                    ::closedir(dir);
                }
                continue;
            }
            const int fd = ::open(files[static_cast<std::size_t>(i) % files.size()].c_str(), O_RDONLY | O_CLOEXEC);
            char byte;
            if (fd >= 0) {
                [[maybe_unused]] const ssize_t got = ::read(fd, &byte, 1);
                ::close(fd);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A kind of reading the watcher makes of a folder ("W" the watched folder, "O" one outside),
// after which its folder "W/<folder>" is read often by the game.
struct Reading {
    const char* name;
    const char* before;  // run before the watch starts
    const char* read;    // run while watching; none: the queue overflows and the tree is read again
    const char* folder;  // the folder read often afterwards, relative to W
};

const Reading kReadings[] = {
    {"FolderMovedIn", "mkdir -p O/in && for f in a b c; do printf x > O/in/$f.txt; done", "mv O/in W/in", "in"},
    {"Extracted", "mkdir -p O/in && for f in a b c; do printf x > O/in/$f.txt; done && tar -cf O/in.tar -C O in",
     "tar -xf O/in.tar -C W", "in"},
    {"FolderMadeAndRenamed", ":", "mkdir W/d && for f in a b c; do printf x > W/d/$f.txt; done && mv W/d W/in", "in"},
    {"RootMadeAgain", ":", "mv W O/old && mkdir -p W/in && for f in a b c; do printf x > W/in/$f.txt; done", "in"},
    {"ReadAgainAfterTheQueueOverflowed", "mkdir -p W/in && for f in a b c; do printf x > W/in/$f.txt; done", nullptr,
     "in"},
};

class ReadsAfterReadingTest : public DirectoryChangeWatcherTest, public ::testing::WithParamInterface<Reading> {};

// Once a reading is over, reads of the folder or its files wake the watch thread no more often
// than reads in a tree no reading touched (another watcher's, watched from its start), and no
// watch asks to be told of reads.
TEST_P(ReadsAfterReadingTest, WakeTheWatchNoMoreThanInATreeNeverRead)
{
    const Reading& c = GetParam();
    const fs::path outside = root_.string() + "-outside";
    const fs::path untouched = root_.string() + "-untouched";
    fs::remove_all(outside);
    fs::remove_all(untouched);
    fs::create_directories(outside);
    RunShell(root_.parent_path(), InFolders("mkdir -p O/in && for f in a b c; do printf x > O/in/$f.txt; done",
                                            untouched, untouched));
    RunShell(root_, InFolders(c.before, root_, outside));

    Host::DirectoryChangeWatcher control;
    std::atomic<int> controlThread{0};
    ASSERT_TRUE(control.Start(untouched.string(), [&](const std::vector<Change>&) {
        controlThread = static_cast<int>(::gettid());
    }));
    fs::create_directory(untouched / "begun");
    ASSERT_TRUE(Start());

    std::set<std::string> held = Tree(root_);
    testing::internal::CaptureStderr();
    if (!MakeChanges(c.read, outside))
        GTEST_SKIP() << "the system's queue is too large to overflow";
    fs::create_directory(root_ / "ready");
    // The names given, replayed, hold the folder's files: its reading is over.
    HistoryFaults(WaitFor(Action::Added, "ready"), held);
    ASSERT_EQ(held.count(std::string(c.folder) + "\\a.txt"), 1u);
    // What the reading left queued is read by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    ASSERT_NE(controlThread, 0);
    const int watchThread = [this] {
        std::lock_guard lock(mutex_);
        return watchThread_;
    }();
    for (const unsigned mask : WatchMasks())
        EXPECT_EQ(mask & IN_ACCESS, 0u) << std::hex << "a watch asks to be told of reads: mask 0x" << mask;
    const long controlBefore = Sleeps(controlThread);
    ReadOften(untouched / "in");
    const long controlWakes = Sleeps(controlThread) - controlBefore;
    const long watchBefore = Sleeps(watchThread);
    ReadOften(root_ / c.folder);
    const long watchWakes = Sleeps(watchThread) - watchBefore;
    control.Stop();
    watcher_.Stop();
    testing::internal::GetCapturedStderr();
    // Both wake on their own a few times a second; a read that woke them would show in thousands.
    EXPECT_LE(watchWakes, controlWakes + 3) << "10,000 reads woke the watch " << watchWakes << " times, the control "
                                            << controlWakes << " times";
    RecordProperty("WatchWakes", std::to_string(watchWakes));
    RecordProperty("ControlWakes", std::to_string(controlWakes));
    std::printf("10,000 reads: watch thread woke %ld times, in a tree never read %ld times\n", watchWakes, controlWakes);
    fs::remove_all(outside);
    fs::remove_all(untouched);
}

INSTANTIATE_TEST_SUITE_P(Readings, ReadsAfterReadingTest, ::testing::ValuesIn(kReadings),
                         [](const ::testing::TestParamInfo<Reading>& info) { return std::string(info.param.name); });

}  // namespace
