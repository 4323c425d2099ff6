#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace Host {

// Watches a directory and its subdirectories on a thread of its own and reports each batch of
// changes in the order the system reported them. Names are relative to the watched directory,
// with backslash separators, in code page 932.
class DirectoryChangeWatcher {
public:
    enum class Action { Added = 1, Removed = 2, Modified = 3, OldName = 4, NewName = 5 };
    struct Change {
        Action action;
        std::string name;
    };
    using BatchHandler = std::function<void(const std::vector<Change>&)>;

    DirectoryChangeWatcher() = default;
    ~DirectoryChangeWatcher();
    DirectoryChangeWatcher(const DirectoryChangeWatcher&) = delete;
    DirectoryChangeWatcher& operator=(const DirectoryChangeWatcher&) = delete;

    // Stops a running watch, then watches cp932Path. False (and idle) when it cannot be watched.
    // The handler runs on the watch thread.
    bool Start(const std::string& cp932Path, BatchHandler handler);
    // Wakes the watch thread and waits for it to end; no handler call happens after it returns.
    void Stop();
    bool IsWatching() const { return thread_.joinable(); }

private:
    void Run(std::string root, BatchHandler handler, std::promise<void> watching);

    int inotifyFd_ = -1;
    int wakeFd_ = -1;
    std::thread thread_;
};

}  // namespace Host
