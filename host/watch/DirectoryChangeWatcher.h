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
// with backslash separators, in code page 932, and follow the listings' rule: a name whose
// spelling would not open the very entry again is left out (standard error says so once a watch).
//
// The changes are a history of the names given: none removes, renames or modifies a name never
// given or adds one given already, and once changes stop the names given are the tree on disk.
// A folder that comes into the tree (or the tree, read again) is read as the folder its name
// leads to now, and its entries are reported Added; one renamed before it could be read is read
// under the name it has then. What a reading found never hides a later change of those entries,
// and a reading asks the system for nothing more than the watch does: reads of files or folders
// never wake the watch thread. Changes read of the watched folder are reported before its root
// moving away (a folder above it renamed, the link it was given by pointed elsewhere) is.
//
// A file saved through ReplaceFileWhole (by this program or another one that uses it) is
// reported as what was saved: Added for a name that was not there, Modified for one that was,
// once a save, in the order of the saves; the writer's temporary files are never reported.
// Another program's rename over an existing entry reports the entry Removed, then the old and the
// new name; a file moved in over an entry given is Modified.
//
// Waits: the watch thread waits for changes or Stop at most 250 ms (50 ms while the root is
// gone) before it looks at the root's path again; a move whose second half a read cut off waits
// at most 4 reads of 50 ms more. Stop waits for the batch in hand and the handler, which its
// caller bounds. Start, Stop and the destructor are for one thread at a time; the handler runs on
// the watch thread.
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
