#include "host/watch/WatchedTree.h"

#include "host/files/ReplaceFile.h"
#include "host/text/LoosePath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace Host {
namespace {

using Action = DirectoryChangeWatcher::Action;

// IN_ATTRIB: a change of only the last-write time (touch) is a modification too. IN_CLOSE_WRITE
// is never reported: it ends a run of writes to one file (see Apply). No reading of a file or a
// folder is asked for: reads never wake the watch thread.
constexpr std::uint32_t kWatchMask =
    IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ONLYDIR;
// The root's own end: removed, or moved away from the path it was given by.
constexpr std::uint32_t kRootGoneMask = IN_DELETE_SELF | IN_MOVE_SELF;
// As many links as the system follows in one path.
constexpr int kMostLinks = 40;

bool IsAtOrBelow(const std::string& path, const std::string& folder)
{
    return folder.empty() ||
           (path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/'));
}

std::string Join(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder + "/" + name;
}

std::string LastPart(const std::string& relative)
{
    const std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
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

// Moves every key at or below from to the same place below to.
template <class Value>
void MoveKeys(std::map<std::string, Value>& map, const std::string& from, const std::string& to)
{
    std::map<std::string, Value> moved;
    for (auto it = map.lower_bound(from); it != map.end() && it->first.compare(0, from.size(), from) == 0;) {
        if (IsAtOrBelow(it->first, from)) {
            moved.emplace(to + it->first.substr(from.size()), std::move(it->second));
            it = map.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [key, value] : moved)
        map[key] = std::move(value);
}

}  // namespace

WatchedTree::WatchedTree(int fd, std::string root) : fd_(fd), root_(std::move(root)) {}

bool WatchedTree::Begin()
{
    Changes none;
    Read("", Reading::New, true, false, none);
    if (!rootId_)
        return false;
    WatchPath();
    return true;
}

bool WatchedTree::Reportable(const std::string& relative, bool isDir)
{
    // A save under way (or one a crash broke off) shows once it is renamed, by its target.
    if (!isDir && IsReplacementTemporaryName(LastPart(relative)))
        return false;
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

void WatchedTree::Report(Changes& changes, Action action, const std::string& relative)
{
    if (std::optional<std::string> name = ToReported(relative))
        changes.push_back({action, std::move(*name)});
}

const std::string* WatchedTree::PathOf(int wd) const
{
    const auto it = paths_.find(wd);
    return it == paths_.end() ? nullptr : &it->second;
}

void WatchedTree::SetWatch(int wd, const std::string& relative)
{
    const auto was = paths_.find(wd);
    if (was != paths_.end())
        watches_.erase(was->second);
    const auto other = watches_.find(relative);
    // The name led to another folder before: that one is no longer watched under it.
    if (other != watches_.end() && other->second != wd)
        Unwatch(other->second);
    paths_[wd] = relative;
    watches_[relative] = wd;
    waiting_.erase(relative);
}

void WatchedTree::Unwatch(int wd)
{
    const auto it = paths_.find(wd);
    if (it == paths_.end())
        return;
    inotify_rm_watch(fd_, wd);
    ForgetWatch(wd);
}

void WatchedTree::ForgetWatch(int wd)
{
    const auto it = paths_.find(wd);
    if (it == paths_.end())
        return;
    // The name may lead to the folder watched now in the place of the one that went.
    const auto watch = watches_.find(it->second);
    if (watch != watches_.end() && watch->second == wd)
        watches_.erase(watch);
    paths_.erase(it);
}

void WatchedTree::UnwatchAll()
{
    for (const auto& [wd, path] : paths_)
        inotify_rm_watch(fd_, wd);
    for (const int wd : pathWatches_)
        inotify_rm_watch(fd_, wd);
    paths_.clear();
    watches_.clear();
    pathWatches_.clear();
    waiting_.clear();
}

void WatchedTree::Forget(const std::string& relative)
{
    for (auto it = given_.lower_bound(relative); it != given_.end() && it->first.compare(0, relative.size(), relative) == 0;) {
        if (IsAtOrBelow(it->first, relative))
            it = given_.erase(it);
        else
            ++it;
    }
    std::vector<int> below;
    for (auto it = watches_.lower_bound(relative); it != watches_.end() && it->first.compare(0, relative.size(), relative) == 0;
         ++it)
        if (IsAtOrBelow(it->first, relative))
            below.push_back(it->second);
    for (const int wd : below)
        Unwatch(wd);
    std::erase_if(waiting_, [&](const std::string& folder) { return IsAtOrBelow(folder, relative); });
}

void WatchedTree::Move(const std::string& from, const std::string& to)
{
    MoveKeys(given_, from, to);
    MoveKeys(watches_, from, to);
    for (auto& [wd, path] : paths_)
        if (IsAtOrBelow(path, from))
            path = to + path.substr(from.size());
    std::set<std::string> waiting;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (IsAtOrBelow(*it, from)) {
            waiting.insert(to + it->substr(from.size()));
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
    waiting_.merge(waiting);
}

bool WatchedTree::WriteTimeChanged(const std::string& relative)
{
    struct stat st;
    if (::lstat((root_ + "/" + relative).c_str(), &st) != 0)
        return false;
    const WriteTime time{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    auto& known = given_[relative];
    if (known == time)
        return false;
    known = time;
    return true;
}

void WatchedTree::Read(const std::string& relative, Reading reading, bool trust, bool report, Changes& changes)
{
    const std::string full = relative.empty() ? root_ : root_ + "/" + relative;
    // The folder is opened first and watched through what was opened: the watch and the reading
    // are of one folder, whatever its name leads to meanwhile. The root alone may be a link.
    const int dirFd = ::open(full.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (relative.empty() ? 0 : O_NOFOLLOW));
    if (dirFd < 0) {
        // Its name moved on: the changes that tell where it went come later. (A folder its user
        // may not read stays given, unwatched.)
        if (!relative.empty() && (errno == ENOENT || errno == ENOTDIR || errno == ELOOP))
            waiting_.insert(relative);
        return;
    }
    struct stat self;
    if (::fstat(dirFd, &self) != 0) {
        ::close(dirFd);
        return;
    }
    const std::uint32_t mask = relative.empty() ? kWatchMask | kRootGoneMask : kWatchMask;
    const std::string opened = "/proc/self/fd/" + std::to_string(dirFd);
    int wd = inotify_add_watch(fd_, opened.c_str(), mask | IN_MASK_ADD);
    if (wd < 0 && errno == ENOENT)
        wd = inotify_add_watch(fd_, full.c_str(), mask | IN_MASK_ADD | (relative.empty() ? 0 : IN_DONT_FOLLOW));
    if (wd < 0) {
        ::close(dirFd);
        if (errno == ENOSPC && !saidNoRoom_) {
            saidNoRoom_ = true;
            std::fprintf(stderr,
                         "vireo: the folder watcher of %s cannot watch %s: the system allows no more watches "
                         "(fs.inotify.max_user_watches)\n",
                         root_.c_str(), relative.c_str());
        }
        if (!relative.empty() && errno != ENOSPC)
            waiting_.insert(relative);
        return;
    }
    if (const std::string* was = PathOf(wd); was != nullptr && *was != relative) {
        // The folder is watched under another name already. While changes may still be queued,
        // that name may be the one they are about to give it: this name waits for them. At rest
        // the name is where the folder is now, and the other name's folder is not it.
        if (!trust) {
            ::close(dirFd);
            waiting_.insert(relative);
            return;
        }
        const std::string other = *was;
        if (Given(other) && !IsAtOrBelow(relative, other))
            waiting_.insert(other);
        reading = Reading::Again;
    } else if (was == nullptr && Given(relative) && watches_.count(relative) != 0) {
        // Another folder than the one watched under this name: read it whole.
        reading = Reading::Again;
    }
    SetWatch(wd, relative);
    if (relative.empty())
        rootId_ = FolderId{self.st_dev, self.st_ino};

    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return;
    }
    struct Entry {
        std::string name;
        bool isDir;
        std::optional<WriteTime> time;
    };
    std::vector<Entry> entries;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st;
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        entries.push_back({name, S_ISDIR(st.st_mode), WriteTime{st.st_mtim.tv_sec, st.st_mtim.tv_nsec}});
    }
    ::closedir(dir);
    // A folder that left its name while it was read may have been read where it went (outside
    // the tree, say): what it holds is given once it is read at the name the changes give it.
    struct stat now;
    if (!relative.empty() &&
        (::lstat(full.c_str(), &now) != 0 || now.st_dev != self.st_dev || now.st_ino != self.st_ino)) {
        waiting_.insert(relative);
        return;
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });

    // Names given here that the folder no longer holds: gone, whatever the queue still says.
    std::set<std::string> listed;
    for (const Entry& entry : entries)
        listed.insert(entry.name);
    std::vector<std::string> gone;
    const std::string prefix = relative.empty() ? "" : relative + "/";
    for (auto it = given_.lower_bound(prefix); it != given_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        const std::string name = it->first.substr(prefix.size());
        if (!name.empty() && name.find('/') == std::string::npos && listed.count(name) == 0)
            gone.push_back(it->first);
    }
    for (const std::string& child : gone) {
        if (report)
            Report(changes, Action::Removed, child);
        Forget(child);
    }
    for (const Entry& entry : entries) {
        const std::string child = Join(relative, entry.name);
        if (!Reportable(child, entry.isDir))
            continue;
        const bool given = Given(child);
        if (!given) {
            if (report)
                Report(changes, Action::Added, child);
            Give(child, entry.time);
        } else if (!entry.isDir && reading == Reading::Again && given_[child] != entry.time) {
            if (report)
                Report(changes, Action::Modified, child);
            given_[child] = entry.time;
        }
        if (entry.isDir && (!given || reading == Reading::Again || watches_.count(child) == 0))
            Read(child, given ? reading : Reading::New, trust, report, changes);
    }
}

void WatchedTree::WatchPath()
{
    // Each folder and link the root's path passes through, resolved as the system resolves it;
    // "/" never moves.
    std::string at;
    std::vector<std::string> parts;
    const auto split = [](const std::string& path, std::vector<std::string>& into, std::size_t front) {
        std::vector<std::string> found;
        std::size_t start = 0;
        while (start <= path.size()) {
            const std::size_t slash = std::min(path.find('/', start), path.size());
            if (slash > start)
                found.push_back(path.substr(start, slash - start));
            start = slash + 1;
        }
        into.insert(into.begin() + static_cast<std::ptrdiff_t>(front), found.begin(), found.end());
    };
    std::string absolute = root_;
    if (absolute.empty() || absolute.front() != '/') {
        char here[PATH_MAX];
        if (::getcwd(here, sizeof here) == nullptr)
            return;
        absolute = std::string(here) + "/" + absolute;
    }
    split(absolute, parts, 0);
    int links = 0;
    while (!parts.empty()) {
        const std::string part = parts.front();
        parts.erase(parts.begin());
        if (part == ".")
            continue;
        if (part == "..") {
            at = at.substr(0, at.rfind('/') == std::string::npos ? 0 : at.rfind('/'));
            continue;
        }
        const std::string next = at + "/" + part;
        struct stat st;
        if (::lstat(next.c_str(), &st) != 0)
            return;
        if (S_ISLNK(st.st_mode)) {
            const int wd = inotify_add_watch(fd_, next.c_str(), kRootGoneMask | IN_DONT_FOLLOW | IN_MASK_ADD);
            if (wd >= 0)
                pathWatches_.insert(wd);
            char text[PATH_MAX];
            const ssize_t length = ::readlink(next.c_str(), text, sizeof text);
            if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text || ++links > kMostLinks)
                return;
            const std::string target(text, static_cast<std::size_t>(length));
            if (target.front() == '/')
                at.clear();
            split(target, parts, 0);
            continue;
        }
        // The root's own watch tells of the root's end.
        if (parts.empty())
            return;
        const int wd = inotify_add_watch(fd_, next.c_str(), kRootGoneMask | IN_DONT_FOLLOW | IN_ONLYDIR | IN_MASK_ADD);
        if (wd >= 0 && paths_.count(wd) == 0)
            pathWatches_.insert(wd);
        at = next;
    }
}

bool WatchedTree::RootAtItsPath() const
{
    struct stat st;
    return rootId_ && ::stat(root_.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && FolderId{st.st_dev, st.st_ino} == *rootId_;
}

void WatchedTree::RootWent(Changes& changes)
{
    // The names given are no longer at the watched path: each topmost one is removed.
    for (const auto& [name, time] : given_)
        if (name.find('/') == std::string::npos)
            Report(changes, Action::Removed, name);
    UnwatchAll();
    given_.clear();
    rootId_.reset();
    rootGone_ = true;
    std::fprintf(stderr,
                 "vireo: the watched folder %s was removed or moved away; its changes are reported again "
                 "once a folder is made at that path\n",
                 root_.c_str());
}

bool WatchedTree::TryRootAgain(Changes& changes)
{
    struct stat st;
    if (::stat(root_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    Read("", Reading::New, true, true, changes);
    if (!rootId_)
        return false;
    WatchPath();
    rootGone_ = false;
    runWd_ = -1;
    return true;
}

void WatchedTree::ReadAgain(Changes& changes)
{
    std::fprintf(stderr,
                 "vireo: the folder watcher of %s missed changes (the system's queue of them overflowed) "
                 "and read the folder again\n",
                 root_.c_str());
    // What differs from the names given is reported; every folder is watched as the folder its
    // name leads to now.
    Read("", Reading::Again, true, true, changes);
    if (!rootId_ || !RootAtItsPath())
        RootWent(changes);
}

void WatchedTree::WatchWaiting(Changes& changes, bool atRest)
{
    if (rootGone_)
        return;
    const std::vector<std::string> waiting(waiting_.begin(), waiting_.end());
    for (const std::string& folder : waiting) {
        if (waiting_.count(folder) == 0 || !Given(folder))
            continue;
        waiting_.erase(folder);
        Read(folder, Reading::New, atRest, true, changes);
        if (!atRest || waiting_.count(folder) == 0)
            continue;
        // At rest a folder given that cannot be opened at its name is no longer there as one.
        waiting_.erase(folder);
        Report(changes, Action::Removed, folder);
        Forget(folder);
        struct stat st;
        if (::lstat((root_ + "/" + folder).c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && Reportable(folder, false)) {
            Report(changes, Action::Added, folder);
            Give(folder, WriteTime{st.st_mtim.tv_sec, st.st_mtim.tv_nsec});
        }
    }
}

void WatchedTree::Arrived(const std::string& relative, bool isDir, Changes& changes)
{
    if (!Reportable(relative, isDir))
        return;
    if (Given(relative)) {
        // Another entry in the place of one given: a file's content changed, a folder is read
        // again as the folder now there.
        if (!isDir) {
            WriteTimeChanged(relative);
            Report(changes, Action::Modified, relative);
        } else {
            Read(relative, Reading::Again, false, true, changes);
        }
        return;
    }
    Report(changes, Action::Added, relative);
    Give(relative, std::nullopt);
    WriteTimeChanged(relative);
    if (isDir)
        Read(relative, Reading::New, false, true, changes);
}

void WatchedTree::ApplyMove(const InotifyRecord& from, const InotifyRecord& to, Changes& changes)
{
    const std::string source = Join(*PathOf(from.wd), from.name);
    const std::string target = Join(*PathOf(to.wd), to.name);
    const bool isDir = (from.mask & IN_ISDIR) != 0;
    if (!Given(source)) {
        // A name never given (a save's temporary file, a name a script cannot be given) takes
        // a place: that is the place's news.
        Arrived(target, isDir, changes);
        return;
    }
    if (source == target)
        return;
    if (!Reportable(target, isDir)) {
        Report(changes, Action::Removed, source);
        Forget(source);
        return;
    }
    // A rename over an entry given ends that entry first.
    if (Given(target)) {
        Report(changes, Action::Removed, target);
        Forget(target);
    }
    Report(changes, Action::OldName, source);
    Report(changes, Action::NewName, target);
    Move(source, target);
    WriteTimeChanged(target);
}

bool WatchedTree::IsExchange(const std::vector<InotifyRecord>& records, std::size_t at)
{
    if (at + 3 >= records.size())
        return false;
    const InotifyRecord& from = records[at];
    const InotifyRecord& to = records[at + 1];
    const InotifyRecord& back = records[at + 2];
    const InotifyRecord& backTo = records[at + 3];
    const auto isMove = [](const InotifyRecord& a, const InotifyRecord& b) {
        return (a.mask & IN_MOVED_FROM) != 0 && (b.mask & IN_MOVED_TO) != 0 && a.cookie == b.cookie;
    };
    return isMove(from, to) && isMove(back, backTo) && back.wd == to.wd && back.name == to.name &&
           backTo.wd == from.wd && backTo.name == from.name && !(from.wd == to.wd && from.name == to.name);
}

void WatchedTree::ApplyExchange(const InotifyRecord& first, const InotifyRecord& second, Changes& changes)
{
    const std::string* firstFolder = PathOf(first.wd);
    const std::string* secondFolder = PathOf(second.wd);
    if (firstFolder == nullptr || secondFolder == nullptr)
        return;
    const std::string a = Join(*firstFolder, first.name);
    const std::string b = Join(*secondFolder, second.name);
    // Each name now holds the other's entry: what was given under both goes, and each is read
    // as what it holds now (a folder under the name it has now, with everything in it).
    for (const std::string& name : {a, b}) {
        if (Given(name)) {
            Report(changes, Action::Removed, name);
            Forget(name);
        }
    }
    Arrived(a, (second.mask & IN_ISDIR) != 0, changes);
    Arrived(b, (first.mask & IN_ISDIR) != 0, changes);
}

void WatchedTree::ApplyOne(const std::vector<InotifyRecord>& records, std::size_t at, Changes& changes)
{
    const InotifyRecord& record = records[at];
    const std::string* folder = PathOf(record.wd);
    if (folder == nullptr || record.name.empty())
        return;
    const std::string relative = Join(*folder, record.name);
    const bool isDir = (record.mask & IN_ISDIR) != 0;
    if ((record.mask & IN_CREATE) != 0) {
        // A folder made and filled at once: its reading may have given this name already.
        if (!Given(relative))
            Arrived(relative, isDir, changes);
    } else if ((record.mask & IN_DELETE) != 0) {
        if (Given(relative)) {
            Report(changes, Action::Removed, relative);
            Forget(relative);
        }
    } else if ((record.mask & IN_MODIFY) != 0) {
        if (Given(relative)) {
            Report(changes, Action::Modified, relative);
            WriteTimeChanged(relative);
        }
    } else if ((record.mask & IN_ATTRIB) != 0) {
        // A folder its user could not read when it came may be readable now: it is read and
        // watched from then on. Other attributes (mode, owner, links) are not watched.
        if (isDir && Given(relative) && watches_.count(relative) == 0)
            Read(relative, Reading::Again, false, true, changes);
        if (Given(relative) && WriteTimeChanged(relative))
            Report(changes, Action::Modified, relative);
    } else if ((record.mask & IN_MOVED_FROM) != 0) {
        // A move is a rename only when both halves are in the batch, in folders watched;
        // otherwise it left or entered the tree.
        const auto after = records.begin() + static_cast<std::ptrdiff_t>(at) + 1;
        const auto partner = std::find_if(after, records.end(), [&](const InotifyRecord& r) {
            return (r.mask & IN_MOVED_TO) != 0 && r.cookie == record.cookie;
        });
        if (partner != records.end() && PathOf(partner->wd) != nullptr) {
            ApplyMove(record, *partner, changes);
        } else if (Given(relative)) {
            Report(changes, Action::Removed, relative);
            Forget(relative);
        }
    } else if ((record.mask & IN_MOVED_TO) != 0) {
        const auto before = records.begin() + static_cast<std::ptrdiff_t>(at);
        const bool paired = std::any_of(records.begin(), before, [&](const InotifyRecord& r) {
            return (r.mask & IN_MOVED_FROM) != 0 && r.cookie == record.cookie && PathOf(r.wd) != nullptr;
        });
        if (!paired)
            Arrived(relative, isDir, changes);
    }
}

void WatchedTree::Apply(const std::vector<InotifyRecord>& records, Changes& changes)
{
    // Writes to a file in a row, with nothing else between, until it is closed, are one
    // modification: the system merges such records only while they wait to be read, so how many
    // would show depended on when this thread read them (a save written in place makes three).
    for (std::size_t i = 0; i < records.size(); ++i) {
        const InotifyRecord& record = records[i];
        if (pathWatches_.count(record.wd) != 0 || ((record.mask & kRootGoneMask) != 0 && PathOf(record.wd) != nullptr &&
                                                   PathOf(record.wd)->empty())) {
            // What follows happened to a folder no longer at the root's path.
            RootWent(changes);
            return;
        }
        if ((record.mask & IN_Q_OVERFLOW) != 0) {
            ReadAgain(changes);
            if (rootGone_)
                return;
            continue;
        }
        if ((record.mask & IN_IGNORED) != 0) {
            // The folder went (its name's change is told by the folder it was in).
            ForgetWatch(record.wd);
            continue;
        }
        const bool write = (record.mask & IN_MODIFY) != 0;
        const bool runGoesOn = write && runWd_ == record.wd && runName_ == record.name;
        runWd_ = write ? record.wd : -1;
        runName_ = write ? record.name : std::string();
        if ((record.mask & IN_CLOSE_WRITE) != 0 || runGoesOn)
            continue;
        if (IsExchange(records, i)) {
            ApplyExchange(record, records[i + 2], changes);
            i += 3;
            continue;
        }
        ApplyOne(records, i, changes);
    }
}

}  // namespace Host
