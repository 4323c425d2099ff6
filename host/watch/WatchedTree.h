#pragma once

#include "host/watch/DirectoryChangeWatcher.h"
#include "host/watch/InotifyRecords.h"

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Host {

// The watch thread's picture of a watched tree: the names it has given (the changes a script got,
// replayed), the folder watches, and the watches of what the root's path passes through. Every
// change it reports is judged against the names given, so the changes are a history of them; a
// folder is watched and read as the folder the system finds at its name now, and one whose name
// moved on before it could be watched waits for the changes that tell where it went. Only the
// watch thread calls it.
//
// What it keeps, each bounded by the tree: one name given per entry of the tree (in between, also
// names whose end the queue has not told yet: at most the queue's max_queued_events more), one
// watch per folder (the system's max_user_watches bounds them too), the folders given whose watch
// waits (no more than the folders given), and one watch per entry of the root's path (at most
// 40 links followed).
class WatchedTree {
public:
    using Changes = std::vector<DirectoryChangeWatcher::Change>;

    WatchedTree(int fd, std::string root);

    // Watches the root and everything below it; the names there count as given. False when the
    // root cannot be watched.
    bool Begin();

    // Turns a batch of records into the changes a script sees.
    void Apply(const std::vector<InotifyRecord>& records, Changes& changes);

    // Watches the folders given whose watch waits. atRest: the queue was empty just before, so
    // the names given are the tree as it was then, and a folder found under another name's watch
    // is that name's folder now.
    void WatchWaiting(Changes& changes, bool atRest);
    bool Waiting() const { return !waiting_.empty(); }

    // Whether the root's path still leads to the folder watched as the root (a change that sends
    // no event, such as a mount over a folder on the path, is caught so).
    bool RootAtItsPath() const;
    // The root left its path: everything given below it is removed, and nothing is watched.
    void RootWent(Changes& changes);
    bool RootGone() const { return rootGone_; }
    // While the root is gone: when a folder is at its path again, watches it and reports what it
    // holds as added. False while there is none.
    bool TryRootAgain(Changes& changes);
    const std::string& Root() const { return root_; }

private:
    using FolderId = std::pair<dev_t, ino_t>;
    using WriteTime = std::pair<std::int64_t, std::int64_t>;
    enum class Reading { New, Again };

    void ApplyOne(const std::vector<InotifyRecord>& records, std::size_t at, Changes& changes);
    void ApplyMove(const InotifyRecord& from, const InotifyRecord& to, Changes& changes);
    // Whether the records from `at` are the four of one exchange of two entries (each name
    // moved to the other's), which the system tells as two moves, each over the other's name.
    static bool IsExchange(const std::vector<InotifyRecord>& records, std::size_t at);
    void ApplyExchange(const InotifyRecord& first, const InotifyRecord& second, Changes& changes);
    void Arrived(const std::string& relative, bool isDir, Changes& changes);

    // Watches the folder at relative and reads it: names there not given are Added, names given
    // there no longer are Removed, and its folders are read in turn (Again: every one, and files
    // whose write time moved are Modified). The names count as given without a report when
    // report is false. A folder that cannot be opened there now waits.
    void Read(const std::string& relative, Reading reading, bool trust, bool report, Changes& changes);
    void WatchPath();

    bool Reportable(const std::string& relative, bool isDir);
    void Report(Changes& changes, DirectoryChangeWatcher::Action action, const std::string& relative);
    bool Given(const std::string& relative) const { return given_.count(relative) != 0; }
    void Give(const std::string& relative, std::optional<WriteTime> time) { given_[relative] = time; }
    // The name and everything below it are no longer given; their watches end.
    void Forget(const std::string& relative);
    // A name given moved inside the tree, with everything below it.
    void Move(const std::string& from, const std::string& to);
    bool WriteTimeChanged(const std::string& relative);

    void SetWatch(int wd, const std::string& relative);
    void Unwatch(int wd);
    void ForgetWatch(int wd);
    void UnwatchAll();
    const std::string* PathOf(int wd) const;
    void ReadAgain(Changes& changes);

    int fd_;
    std::string root_;
    std::optional<FolderId> rootId_;
    bool rootGone_ = false;
    bool saidUnspellable_ = false;
    bool saidNoRoom_ = false;
    // Names given below the root, by relative path ('/' separators), with their write times.
    std::map<std::string, std::optional<WriteTime>> given_;
    // Folder watches by watch, and the other way.
    std::map<int, std::string> paths_;
    std::map<std::string, int> watches_;
    // Folders given whose watch waits: their name moved on before they could be watched.
    std::set<std::string> waiting_;
    // Watches of the folders and links the root's path passes through: each tells only of its
    // own move or removal.
    std::set<int> pathWatches_;
    // The file whose writes the last record reported, while nothing else has happened since.
    int runWd_ = -1;
    std::string runName_;
};

}  // namespace Host
