#include "host/watch/DirectoryChangeWatcher.h"

#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Change = Host::DirectoryChangeWatcher::Change;
using Action = Host::DirectoryChangeWatcher::Action;

// Another thread moves folders out of the watched tree and into it, removes the watched folder
// and makes it again, while the watch is started and stopped over and over: the watch thread's
// tree of watches changes under every kind of event, and the handler's data is shared with the
// test thread. Run under the ThreadSanitizer build, this finds races between them; in every
// build, the watch still reports a file made once the churn is over.
TEST(DirectoryChangeWatcherStress, ChurnOfFoldersMovedAndRootsRemovedWhileStartingAndStopping)
{
    constexpr int kRounds = 150;
    constexpr int kRestarts = 40;
    const fs::path root = fs::temp_directory_path() / ("vireo-watch-stress-" + std::to_string(::getpid()));
    const fs::path outside = root.string() + "-outside";
    fs::remove_all(root);
    fs::remove_all(outside);
    fs::create_directories(root);
    fs::create_directories(outside);

    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Change> changes;
    const auto handler = [&](const std::vector<Change>& batch) {
        std::lock_guard lock(mutex);
        changes.insert(changes.end(), batch.begin(), batch.end());
        arrived.notify_all();
    };

    std::atomic<bool> done{false};
    std::thread churn([&] {
        std::error_code ignored;
        for (int round = 0; round < kRounds; ++round) {
            const fs::path inside = root / ("d" + std::to_string(round % 7));
            const fs::path away = outside / ("d" + std::to_string(round));
            fs::create_directories(inside / "deep", ignored);
            std::ofstream(inside / "deep" / "f.txt") << round;
            fs::rename(inside, away, ignored);
            std::ofstream(away / "deep" / "ghost.txt") << round;
            fs::remove(away / "deep" / "ghost.txt", ignored);
            fs::rename(away, inside, ignored);
            if (round % 10 == 9) {
                fs::remove_all(root, ignored);
                fs::create_directories(root, ignored);
            }
            if (round % 25 == 24) {
                fs::rename(root, outside / ("root" + std::to_string(round)), ignored);
                fs::create_directories(root, ignored);
            }
        }
        done = true;
    });

    Host::DirectoryChangeWatcher watcher;
    for (int i = 0; i < kRestarts && !done; ++i) {
        watcher.Start(root.string(), handler);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        watcher.Stop();
    }
    churn.join();

    // After the churn, one more watch sees a file made in the watched folder.
    fs::create_directories(root);
    ASSERT_TRUE(watcher.Start(root.string(), handler));
    std::ofstream(root / "last.txt") << "last";
    {
        std::unique_lock lock(mutex);
        const bool seen = arrived.wait_for(lock, TestSupport::Scaled(std::chrono::seconds(30)), [&] {
            for (const Change& c : changes)
                if (c.action == Action::Added && c.name == "last.txt")
                    return true;
            return false;
        });
        EXPECT_TRUE(seen);
        // Nothing reported names a file that lived only while its folder was outside.
        for (const Change& c : changes)
            EXPECT_EQ(c.name.find("ghost"), std::string::npos) << c.name;
    }
    watcher.Stop();
    fs::remove_all(root);
    fs::remove_all(outside);
}

}  // namespace
