#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Host {

// One record of an inotify queue.
struct InotifyRecord {
    int wd;
    std::uint32_t mask;
    std::uint32_t cookie;
    std::string name;
};

// Reads one batch from the queue fd: what one read gives, and more while its last record is a
// move whose second half has not come yet (a full buffer or a read between the two halves cuts
// a move in two); that wait is at most kMoveHalfReads reads of kMoveHalfWaitMs each, and only a
// move cut so pushes it. False when nothing could be read.
bool ReadInotifyBatch(int fd, std::vector<InotifyRecord>& records);

}  // namespace Host
