#include "host/watch/InotifyRecords.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace Host {
namespace {

// One read takes up to 16 KiB of records (hundreds) as one batch, and a move's two halves pair up
// only within a batch.
constexpr std::size_t kReadBufferBytes = 16384;
// The second half of a move cut off at a batch's end is queued by the same rename: a few short
// reads wait for it before the move counts as leaving the tree.
constexpr int kMoveHalfReads = 4;
constexpr int kMoveHalfWaitMs = 50;

// Appends the whole records of one read; false when nothing could be read.
bool ReadRecords(int fd, std::vector<InotifyRecord>& records)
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

// Whether the record at `at` is a move away whose second half the batch does not hold.
bool IsUnpairedMoveFrom(const std::vector<InotifyRecord>& records, std::size_t at)
{
    return (records[at].mask & IN_MOVED_FROM) != 0 &&
           std::none_of(records.begin() + static_cast<std::ptrdiff_t>(at) + 1, records.end(), [&](const InotifyRecord& r) {
               return (r.mask & IN_MOVED_TO) != 0 && r.cookie == records[at].cookie;
           });
}

}  // namespace

bool ReadInotifyBatch(int fd, std::vector<InotifyRecord>& records)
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

}  // namespace Host
