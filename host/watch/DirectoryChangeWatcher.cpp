#include "host/watch/DirectoryChangeWatcher.h"

#include "host/files/ReplaceFile.h"
#include "host/text/LoosePath.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace Host {
namespace {

// IN_ATTRIB: a change of only the last-write time (touch) is a modification too. IN_CLOSE_WRITE
// is never reported: it ends a run of writes to one file (see Interpret).
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_CLOSE_WRITE | IN_DONT_FOLLOW | IN_ONLYDIR;
// The root's own end: removed, or moved away from the path it was given by.
constexpr std::uint32_t kRootGoneMask = IN_DELETE_SELF | IN_MOVE_SELF;
// The watcher's buffer: one read takes up to 16 KiB of events (hundreds of records) as one
// batch, and a move's two halves pair up only within a batch.
constexpr std::size_t kReadBufferBytes = 16384;
// The second half of a move cut off at a batch's end is queued by the same rename: a few short
// reads wait for it before the move counts as leaving the tree.
constexpr int kMoveHalfReads = 4;
constexpr int kMoveHalfWaitMs = 50;
// While the root is gone, how often the watch looks for a folder made again at its path.
constexpr int kRootLookMs = 50;
// While it is watched, how often the watch checks that the root's path still leads to it: a
// folder above it renamed, or a link it was given by replaced, sends the watched folder no event.
constexpr int kRootCheckMs = 250;
// A mark in the system's queue of changes is the end of a watch on this file, removed as soon as
// it is made: the system queues it behind every change made before. The file is on every system
// and is never a folder of a watched tree.
constexpr char kMarkFile[] = "/dev/null";

using WriteTime = std::pair<std::int64_t, std::int64_t>;

bool IsDirectory(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A last-write time to the nanosecond; none when the entry is gone.
std::optional<WriteTime> WriteTimeOf(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return WriteTime{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// The name a script is given, by the listings' rule: nothing unless the spelling opens this very
// entry again (a made-up spelling, or a backslash byte read as a separator, names another file).
// '/' is never a code page 932 second byte, so separators are swapped byte by byte.
std::optional<std::string> ToReported(const std::string& relativeUtf8)
{
    std::optional<std::string> name = ExactSpelling(relativeUtf8);
    if (name)
        std::replace(name->begin(), name->end(), '/', '\\');
    return name;
}

using Changes = std::vector<DirectoryChangeWatcher::Change>;

// Whether the relative path names folder itself or an entry below it.
bool IsAtOrBelow(const std::string& path, const std::string& folder)
{
    return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

struct Record {
    int wd;
    std::uint32_t mask;
    std::uint32_t cookie;
    std::string name;
};

// Appends the whole records of one read; false when nothing could be read.
bool ReadRecords(int fd, std::vector<Record>& records)
{
    alignas(inotify_event) char buffer[kReadBufferBytes];
    const ssize_t length = ::read(fd, buffer, sizeof buffer);
    if (length <= 0)
        return false;
    for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
        inotify_event event;
        std::memcpy(&event, buffer + offset, sizeof event);
        const ssize_t recordBytes = static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        if (offset + recordBytes > length)
            break;
        std::string name;
        if (event.len > 0)
            name.assign(buffer + offset + sizeof(inotify_event), strnlen(buffer + offset + sizeof(inotify_event), event.len));
        records.push_back({event.wd, event.mask, event.cookie, std::move(name)});
        offset += recordBytes;
    }
    return true;
}

// Whether the system tells a folder's watch of each reading of the folder, in the order of the
// folder's changes (it does so while no change can be made to the folder). Learnt from a queue
// of its own, so that the watch's queue holds nothing of it.
bool ReadingsAreTold(const std::string& folder)
{
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return false;
    std::vector<Record> records;
    const int wd = inotify_add_watch(fd, folder.c_str(), IN_ACCESS | IN_ONLYDIR);
    if (wd >= 0) {
        if (DIR* dir = ::opendir(folder.c_str())) {
            ::readdir(dir);
            ::closedir(dir);
        }
        ReadRecords(fd, records);
    }
    ::close(fd);
    return std::any_of(records.begin(), records.end(), [&](const Record& r) {
        return r.wd == wd && (r.mask & (IN_ACCESS | IN_ISDIR)) == (IN_ACCESS | IN_ISDIR) && r.name.empty();
    });
}

class WatchTree {
public:
    WatchTree(int fd, std::string root) : fd_(fd), root_(std::move(root)), readingsTold_(ReadingsAreTold(root_)) {}

    // Whether a script can be given the entry's name. Changes of a name code page 932 cannot
    // spell as it stands on disk are left out, and standard error says so once a watch.
    bool Spells(const std::string& relative)
    {
        if (ToReported(relative))
            return true;
        if (!saidUnspellable_)
            std::fprintf(stderr,
                         "vireo: the folder watcher of %s leaves out changes of names code page 932 cannot spell "
                         "as they stand on disk (the first: %s)\n",
                         root_.c_str(), relative.c_str());
        saidUnspellable_ = true;
        return false;
    }

    // Adds a change of the entry at relative, when its name can be spelled.
    void Report(Changes& changes, DirectoryChangeWatcher::Action action, const std::string& relative)
    {
        if (std::optional<std::string> name = ToReported(relative))
            changes.push_back({action, std::move(*name)});
        else
            Spells(relative);
    }

    // Watches dir (relative, "" for the root) and every folder below it; fills added with the
    // entries found below a folder that appeared after the watch began, and keeps what that
    // reading found until the changes made before it are read (see ReadingReported). False when
    // the folder cannot be watched.
    bool AddTree(const std::string& relative, Changes* added)
    {
        const std::string full = relative.empty() ? root_ : root_ + "/" + relative;
        // The root the game names may be a link to its folder; links inside the tree are not
        // followed.
        const std::uint32_t mask =
            relative.empty() ? (kWatchMask & ~static_cast<std::uint32_t>(IN_DONT_FOLLOW)) | kRootGoneMask : kWatchMask;
        // A folder read for a report has its watch tell of readings too (see ReadingReported);
        // files read in it are told of as well, and passed over. Bits are only ever added to a
        // watch: while the system replaces a watch's mask, what it tells of is lost.
        const bool told = added != nullptr && readingsTold_;
        const int wd = inotify_add_watch(fd_, full.c_str(), mask | (told ? IN_ACCESS : 0) | IN_MASK_ADD);
        if (wd < 0)
            return false;
        paths_[wd] = relative;
        if (relative.empty())
            rootId_ = IdOf(root_);
        DIR* dir = ::opendir(full.c_str());
        if (dir == nullptr)
            return true;
        std::vector<std::string> names;
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
        Reading reading;
        reading.awaitsItsAccess = told;
        if (added != nullptr)
            reading.endMark = Mark();
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string child = relative.empty() ? name : relative + "/" + name;
            const bool isDir = IsDirectory(root_ + "/" + child);
            // A save under way (or one a crash broke off) shows once it is renamed, by its target.
            if (!isDir && IsReplacementTemporaryName(name))
                continue;
            Remember(child);
            if (added != nullptr) {
                Report(*added, DirectoryChangeWatcher::Action::Added, child);
                reading.names.insert(name);
            }
            if (isDir)
                AddTree(child, added);
        }
        if (added != nullptr) {
            if (reading.endMark >= 0)
                endMarks_[reading.endMark] = wd;
            readings_[wd] = std::move(reading);
        }
        return true;
    }

    // A folder that left the tree: its watches and those below it end, so nothing done at its
    // new place is reported.
    void Unwatch(const std::string& relative)
    {
        for (auto it = paths_.begin(); it != paths_.end();) {
            if (!IsAtOrBelow(it->second, relative)) {
                ++it;
                continue;
            }
            inotify_rm_watch(fd_, it->first);
            readings_.erase(it->first);
            it = paths_.erase(it);
        }
    }

    // The root was removed or moved away: every watch ends and nothing below it is known.
    void RootWent()
    {
        UnwatchAll();
        entries_.clear();
        rootGone_ = true;
        std::fprintf(stderr,
                     "vireo: the watched folder %s was removed or moved away; its changes are reported again "
                     "once a folder is made at that path\n",
                     root_.c_str());
    }

    // Whether the root's path still leads to the folder watched as the root.
    bool RootAtItsPath() const { return rootId_ && IdOf(root_) == rootId_; }

    // The system dropped changes (its queue overflowed): the tree is read again, and what
    // differs from what the events so far told is reported.
    void ReadAgain(Changes& changes)
    {
        std::fprintf(stderr,
                     "vireo: the folder watcher of %s missed changes (the system's queue of them overflowed) "
                     "and read the folder again\n",
                     root_.c_str());
        std::map<std::string, std::optional<WriteTime>> before;
        before.swap(entries_);
        UnwatchAll();
        // What the reading found is reported below as a difference; the watches' news of changes
        // made before it is not reported again (see ReadingReported).
        Changes found;
        if (!AddTree("", &found)) {
            RootWent();
            return;
        }
        std::string gone;
        for (const auto& [path, time] : before) {
            if (entries_.count(path) != 0 || (!gone.empty() && IsAtOrBelow(path, gone)))
                continue;
            gone = path;
            Report(changes, DirectoryChangeWatcher::Action::Removed, path);
        }
        for (const auto& [path, time] : entries_) {
            const auto was = before.find(path);
            if (was == before.end())
                Report(changes, DirectoryChangeWatcher::Action::Added, path);
            else if (time && was->second != time)
                Report(changes, DirectoryChangeWatcher::Action::Modified, path);
        }
    }

    // Reports every entry known below folder as added.
    void ReportBelow(Changes& changes, const std::string& folder)
    {
        const std::string prefix = folder + "/";
        for (auto it = entries_.lower_bound(prefix); it != entries_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
             ++it)
            Report(changes, DirectoryChangeWatcher::Action::Added, it->first);
    }
    bool RootGone() const { return rootGone_; }
    bool IsRootWatch(int wd) const
    {
        const auto it = paths_.find(wd);
        return it != paths_.end() && it->second.empty();
    }

    // While the root is gone: when a folder is at its path again, watches it and reports what it
    // holds as added. False while there is none.
    bool TryRootAgain(Changes& changes)
    {
        struct stat st;
        if (::stat(root_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !AddTree("", &changes))
            return false;
        rootGone_ = false;
        return true;
    }

    const std::string& Root() const { return root_; }

    enum class Arrival { Made, MovedIn };

    // Whether a folder's reading already reported an entry's arrival that the folder's watch
    // tells of now: the watch was there before the reading, so an entry that came between the two
    // is both read and told of. An entry the reading found can only be made again after it went
    // (which ends what the reading said of it), so its making is always the one read. A move can
    // put a new file over one that was read: only a move told of before the reading itself
    // happened before it (the system tells of a reading while no entry of the folder can change,
    // so in the order of the folder's changes). Every later change is reported.
    bool ReadingReported(int wd, const std::string& name, Arrival arrival) const
    {
        const auto reading = readings_.find(wd);
        if (reading == readings_.end() || reading->second.names.count(name) == 0)
            return false;
        return arrival == Arrival::Made || reading->second.awaitsItsAccess;
    }

    // The watch told of a reading of its folder: the first after a reading for a report is that
    // one's, or one before it (then moves told of after it may be reported twice, never lost).
    void ReadingTold(int wd)
    {
        const auto reading = readings_.find(wd);
        if (reading != readings_.end())
            reading->second.awaitsItsAccess = false;
    }

    // The entry went: a later entry of the same name is new.
    void ForgetRead(int wd, const std::string& name)
    {
        const auto reading = readings_.find(wd);
        if (reading != readings_.end())
            reading->second.names.erase(name);
    }

    // Whether the record is the end of a mark's watch. Every change made before the mark has
    // been read by then, so the reading it ends says nothing more.
    bool PassMark(int wd)
    {
        const auto mark = endMarks_.find(wd);
        if (mark == endMarks_.end())
            return false;
        const auto reading = readings_.find(mark->second);
        if (reading != readings_.end() && reading->second.endMark == wd)
            readings_.erase(reading);
        endMarks_.erase(mark);
        return true;
    }

    // The entry is there (as the events so far tell), with its last-write time when it has one.
    void Remember(const std::string& relative) { entries_[relative] = WriteTimeOf(root_ + "/" + relative); }

    // Whether the events so far leave an entry of this name: a name taken by a save that was
    // there before is a file saved again.
    bool Known(const std::string& relative) const { return entries_.count(relative) != 0; }

    // True when the entry's last-write time differs from the one last seen (and remembers it).
    bool WriteTimeChanged(const std::string& relative)
    {
        const auto time = WriteTimeOf(root_ + "/" + relative);
        if (!time)
            return false;
        auto& known = entries_[relative];
        if (known == time)
            return false;
        known = time;
        return true;
    }

    // The entry and everything below it went.
    void Forget(const std::string& relative)
    {
        entries_.erase(relative);
        const std::string prefix = relative + "/";
        for (auto it = entries_.lower_bound(prefix); it != entries_.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
            it = entries_.erase(it);
    }

    const std::string* PathOf(int wd) const
    {
        const auto it = paths_.find(wd);
        return it == paths_.end() ? nullptr : &it->second;
    }

    void ForgetWatch(int wd)
    {
        paths_.erase(wd);
        readings_.erase(wd);
    }

    // A folder moved inside the tree: its watches keep working under the new name.
    void Rename(const std::string& from, const std::string& to)
    {
        for (auto& [wd, path] : paths_) {
            if (IsAtOrBelow(path, from))
                path = to + path.substr(from.size());
        }
        std::map<std::string, std::optional<WriteTime>> moved;
        const std::string prefix = from + "/";
        for (auto it = entries_.lower_bound(prefix); it != entries_.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
            moved[to + it->first.substr(from.size())] = it->second;
            it = entries_.erase(it);
        }
        entries_.merge(moved);
    }

private:
    using FolderId = std::pair<dev_t, ino_t>;

    // What one reading of a folder for a report found.
    struct Reading {
        // The watch has not told of the reading yet (see ReadingReported).
        bool awaitsItsAccess = false;
        // The mark made after the reading; -1 when none could be made (the names then stay until
        // they go or the folder's watch ends).
        int endMark = -1;
        std::set<std::string> names;
    };

    // Puts a mark in the queue of changes: its watch, or -1 when none could be made.
    int Mark()
    {
        const int wd = inotify_add_watch(fd_, kMarkFile, IN_ATTRIB);
        return wd >= 0 && inotify_rm_watch(fd_, wd) == 0 ? wd : -1;
    }

    static std::optional<FolderId> IdOf(const std::string& path)
    {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return std::nullopt;
        return FolderId{st.st_dev, st.st_ino};
    }

    void UnwatchAll()
    {
        for (const auto& [wd, path] : paths_)
            inotify_rm_watch(fd_, wd);
        paths_.clear();
        // Marks still queued end no reading from now on.
        readings_.clear();
        endMarks_.clear();
    }

    int fd_;
    std::string root_;
    // The folder the root's path led to when its watch began.
    std::optional<FolderId> rootId_;
    bool rootGone_ = false;
    bool saidUnspellable_ = false;
    std::map<int, std::string> paths_;
    // Whether the system tells a watch of each reading of its folder (see ReadingsAreTold).
    bool readingsTold_;
    // Per folder watch: what its last reading for a report found, kept until the mark made after
    // the reading is read. Held: the names in the folders read whose marks are still queued (the
    // system's queue holds at most max_queued_events changes before them; an overflow or the
    // root going clears them all).
    std::map<int, Reading> readings_;
    // The marks still queued, by their watch: the folder watch whose reading each ends.
    std::map<int, int> endMarks_;
    // The entries below the root, by relative path, with their last-write times.
    std::map<std::string, std::optional<WriteTime>> entries_;
};

bool IsUnpairedMoveFrom(const std::vector<Record>& records, std::size_t at)
{
    return (records[at].mask & IN_MOVED_FROM) != 0 &&
           std::none_of(records.begin() + static_cast<std::ptrdiff_t>(at) + 1, records.end(), [&](const Record& r) {
               return (r.mask & IN_MOVED_TO) != 0 && r.cookie == records[at].cookie;
           });
}

// Reads one batch: what one read gives, and more while its last record is a move whose second
// half has not come yet (a full buffer or a read between the two halves cuts a move in two).
bool ReadBatch(int fd, std::vector<Record>& records)
{
    if (!ReadRecords(fd, records))
        return false;
    for (int more = 0; more < kMoveHalfReads && !records.empty() && IsUnpairedMoveFrom(records, records.size() - 1);
         ++more) {
        pollfd next{fd, POLLIN, 0};
        if (::poll(&next, 1, kMoveHalfWaitMs) <= 0 || !ReadRecords(fd, records))
            break;
    }
    return true;
}

// The file whose writes the last record reported, while nothing else has happened since.
struct WriteRun {
    int wd = -1;
    std::string name;
};

// Turns a batch of records into the changes a script sees. The program's own saves write a
// temporary file and rename it over the target: they are reported as the target being added (a
// new name) or modified (a name that was there), and the temporary name never shows. Writes to a
// file in a row, with nothing else between, until it is closed, are one modification: the system
// merges such records only while they wait to be read, so how many would show depended on when
// this thread read them (a save written in place makes three).
Changes Interpret(const std::vector<Record>& records, WatchTree& tree, WriteRun& run)
{
    using Action = DirectoryChangeWatcher::Action;
    Changes changes;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& record = records[i];
        // Marks and readings are no changes: a run of writes goes on over them.
        if ((record.mask & IN_IGNORED) != 0 && tree.PassMark(record.wd))
            continue;
        if ((record.mask & IN_ACCESS) != 0) {
            if ((record.mask & IN_ISDIR) != 0 && record.name.empty())
                tree.ReadingTold(record.wd);
            continue;
        }
        const bool write = (record.mask & IN_MODIFY) != 0;
        const bool runGoesOn = write && run.wd == record.wd && run.name == record.name;
        run = write ? WriteRun{record.wd, record.name} : WriteRun{};
        if ((record.mask & IN_CLOSE_WRITE) != 0 || runGoesOn)
            continue;
        if ((record.mask & kRootGoneMask) != 0 && tree.IsRootWatch(record.wd)) {
            // What follows in the batch happened to a folder no longer at the root's path.
            tree.RootWent();
            return changes;
        }
        if ((record.mask & IN_Q_OVERFLOW) != 0) {
            tree.ReadAgain(changes);
            if (tree.RootGone())
                return changes;
            continue;
        }
        if ((record.mask & IN_IGNORED) != 0) {
            tree.ForgetWatch(record.wd);
            continue;
        }
        const std::string* folder = tree.PathOf(record.wd);
        if (folder == nullptr || record.name.empty())
            continue;
        const std::string relative = folder->empty() ? record.name : *folder + "/" + record.name;
        const bool isDir = (record.mask & IN_ISDIR) != 0;
        const bool temporary = !isDir && IsReplacementTemporaryName(record.name);
        // A folder's own write time moves with its entries, without an attribute event.
        if ((record.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) != 0 && !folder->empty())
            tree.Remember(*folder);
        if ((record.mask & IN_CREATE) != 0) {
            // A folder made and filled at once: its reading may have reported this entry already.
            if (temporary || tree.ReadingReported(record.wd, record.name, WatchTree::Arrival::Made))
                continue;
            tree.Remember(relative);
            tree.Report(changes, Action::Added, relative);
            if (isDir)
                tree.AddTree(relative, &changes);
        } else if ((record.mask & IN_DELETE) != 0) {
            if (temporary)
                continue;
            tree.ForgetRead(record.wd, record.name);
            tree.Forget(relative);
            tree.Report(changes, Action::Removed, relative);
        } else if ((record.mask & IN_MODIFY) != 0) {
            if (temporary)
                continue;
            tree.Remember(relative);
            tree.Report(changes, Action::Modified, relative);
        } else if ((record.mask & IN_ATTRIB) != 0) {
            // Other attributes (mode, owner, links) are not watched.
            if (!temporary && tree.WriteTimeChanged(relative))
                tree.Report(changes, Action::Modified, relative);
        } else if ((record.mask & IN_MOVED_FROM) != 0) {
            // A move is reported as old and new name only when both halves are in the batch;
            // otherwise it left or entered the tree.
            if (!temporary)
                tree.ForgetRead(record.wd, record.name);
            const auto partner = std::find_if(records.begin() + static_cast<std::ptrdiff_t>(i) + 1, records.end(),
                                              [&](const Record& r) { return (r.mask & IN_MOVED_TO) != 0 && r.cookie == record.cookie; });
            const std::string* toFolder = partner == records.end() ? nullptr : tree.PathOf(partner->wd);
            if (toFolder == nullptr) {
                // Gone from the tree: a folder's watches go with it.
                if (isDir)
                    tree.Unwatch(relative);
                if (!temporary) {
                    tree.Forget(relative);
                    tree.Report(changes, Action::Removed, relative);
                }
                continue;
            }
            const std::string target = toFolder->empty() ? partner->name : *toFolder + "/" + partner->name;
            const bool toTemporary = !isDir && IsReplacementTemporaryName(partner->name);
            if (toTemporary) {
                // Under a temporary name a file is gone, as far as the names a script sees go.
                if (!temporary) {
                    tree.Forget(relative);
                    tree.Report(changes, Action::Removed, relative);
                }
                continue;
            }
            if (temporary) {
                // A save: a new folder's reading may have reported its target already.
                if (tree.ReadingReported(partner->wd, partner->name, WatchTree::Arrival::MovedIn)) {
                    tree.Remember(target);
                    continue;
                }
                tree.Report(changes, tree.Known(target) ? Action::Modified : Action::Added, target);
                tree.Remember(target);
                continue;
            }
            // A rename over an entry that was there ends that entry first.
            if (tree.Known(target) && target != relative)
                tree.Report(changes, Action::Removed, target);
            // A name a script cannot be given on one side makes the move a removal or an
            // addition on the other.
            const bool oldSpelled = tree.Spells(relative);
            const bool newSpelled = tree.Spells(target);
            if (oldSpelled && newSpelled) {
                tree.Report(changes, Action::OldName, relative);
                tree.Report(changes, Action::NewName, target);
            } else if (oldSpelled) {
                tree.Report(changes, Action::Removed, relative);
            } else if (newSpelled) {
                tree.Report(changes, Action::Added, target);
            }
            tree.Forget(target);
            if (isDir)
                tree.Rename(relative, target);
            tree.Forget(relative);
            tree.Remember(target);
            // A folder that comes into sight so shows with everything in it, as one moved in.
            if (isDir && newSpelled && !oldSpelled)
                tree.ReportBelow(changes, target);
        } else if ((record.mask & IN_MOVED_TO) != 0) {
            const bool paired = std::any_of(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(i),
                                            [&](const Record& r) { return (r.mask & IN_MOVED_FROM) != 0 && r.cookie == record.cookie; });
            if (paired || temporary)
                continue;
            if (tree.ReadingReported(record.wd, record.name, WatchTree::Arrival::MovedIn))
                continue;
            tree.Remember(relative);
            tree.Report(changes, Action::Added, relative);
            if (isDir)
                tree.AddTree(relative, &changes);
        }
    }
    return changes;
}

}  // namespace

DirectoryChangeWatcher::~DirectoryChangeWatcher()
{
    Stop();
}

bool DirectoryChangeWatcher::Start(const std::string& cp932Path, BatchHandler handler)
{
    Stop();
    std::string root = MapLoosePath(cp932Path).value_or(std::string());
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    struct stat rootEntry;
    // The root alone is taken through a link.
    if (root.empty() || ::stat(root.c_str(), &rootEntry) != 0 || !S_ISDIR(rootEntry.st_mode))
        return false;
    inotifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (inotifyFd_ < 0 || wakeFd_ < 0) {
        Stop();
        return false;
    }
    // Changes made right after Start returns are seen: the watches exist by then.
    std::promise<void> watching;
    std::future<void> ready = watching.get_future();
    thread_ = std::thread(&DirectoryChangeWatcher::Run, this, std::move(root), std::move(handler), std::move(watching));
    ready.wait();
    return true;
}

void DirectoryChangeWatcher::Stop()
{
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    if (inotifyFd_ >= 0)
        ::close(inotifyFd_);
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
    inotifyFd_ = -1;
    wakeFd_ = -1;
}

void DirectoryChangeWatcher::Run(std::string root, BatchHandler handler, std::promise<void> watching)
{
    WatchTree tree(inotifyFd_, std::move(root));
    tree.AddTree("", nullptr);
    watching.set_value();
    std::vector<Record> records;
    WriteRun run;
    for (;;) {
        pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        // A root that went is looked for again now and then: the folder made again in its place
        // is watched from then on.
        if (::poll(fds, 2, tree.RootGone() ? kRootLookMs : kRootCheckMs) < 0)
            continue;
        if (fds[1].revents != 0)
            return;
        std::vector<Change> changes;
        records.clear();
        if (fds[0].revents != 0)
            ReadBatch(inotifyFd_, records);
        // A batch that says the root went is read up to there; otherwise, when the root's path
        // no longer leads to the watched folder, what the batch tells happened elsewhere.
        const bool saysRootWent = std::any_of(records.begin(), records.end(), [&](const Record& r) {
            return (r.mask & kRootGoneMask) != 0 && tree.IsRootWatch(r.wd);
        });
        if (!tree.RootGone() && !saysRootWent && !tree.RootAtItsPath())
            tree.RootWent();
        else if (!records.empty())
            changes = Interpret(records, tree, run);
        if (tree.RootGone() && tree.TryRootAgain(changes)) {
            run = WriteRun{};
            std::fprintf(stderr, "vireo: the folder watcher watches %s again\n", tree.Root().c_str());
        }
        if (!changes.empty() && handler)
            handler(changes);
    }
}

}  // namespace Host
