#include "host/watch/DirectoryChangeWatcher.h"

#include "host/text/LoosePath.h"
#include "host/watch/InotifyRecords.h"
#include "host/watch/WatchedTree.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <utility>

namespace Host {
namespace {

// While the root is gone, how often the watch looks for a folder made again at its path.
constexpr int kRootLookMs = 50;
// While it is watched, how often the watch checks that the root's path still leads to it, for a
// change on the path that sends no event (a mount over one of its folders, say).
constexpr int kRootCheckMs = 250;

// Whether the queue holds nothing to read now.
bool QueueEmpty(int fd)
{
    pollfd queue{fd, POLLIN, 0};
    return ::poll(&queue, 1, 0) == 0;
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
    WatchedTree tree(inotifyFd_, std::move(root));
    tree.Begin();
    watching.set_value();
    std::vector<InotifyRecord> records;
    for (;;) {
        pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        // Waits for a change, for Stop, or for the next look at the root's path.
        if (::poll(fds, 2, tree.RootGone() ? kRootLookMs : kRootCheckMs) < 0)
            continue;
        if (fds[1].revents != 0)
            return;
        std::vector<Change> changes;
        records.clear();
        if (fds[0].revents != 0)
            ReadInotifyBatch(inotifyFd_, records);
        // What was read happened while the root was at its path, up to a record that says it
        // left; a path that changed without one is noticed after the batch.
        if (!tree.RootGone())
            tree.Apply(records, changes);
        if (!tree.RootGone() && !tree.RootAtItsPath())
            tree.RootWent(changes);
        if (tree.RootGone() && tree.TryRootAgain(changes))
            std::fprintf(stderr, "vireo: the folder watcher watches %s again\n", tree.Root().c_str());
        if (tree.Waiting())
            tree.WatchWaiting(changes, QueueEmpty(inotifyFd_));
        if (!changes.empty() && handler)
            handler(changes);
    }
}

}  // namespace Host
