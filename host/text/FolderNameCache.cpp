/*
 * Lists a folder once and answers case-insensitive name lookups from that listing while the
 * folder's device, inode and change time stay the same. FindFolded stats the folder or takes the
 * caller's status, keys the listing on device and inode, and rereads the folder when its listing
 * is absent, changed or not yet settled. The whole lookup, directory read included, runs under the
 * one mutex.
 */
#include "host/text/FolderNameCache.h"

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

namespace Host {
namespace {

// Folds only A to Z; every other byte, multi-byte UTF-8 included, must match exactly.
std::string FoldAscii(const std::string& name)
{
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

std::int64_t Nanoseconds(const timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

FolderNameCache& FolderNameCache::Instance()
{
    static FolderNameCache cache;
    return cache;
}

std::uint64_t FolderNameCache::ListingsRead() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return listingsRead_;
}

std::string FolderNameCache::FindFolded(const std::string& folder, const std::string& name,
                                        const struct stat* folderStatus)
{
    // An empty folder stands for the current folder.
    const std::string path = folder.empty() ? "." : folder;
    struct stat st;
    if (folderStatus != nullptr)
        st = *folderStatus;
    else if (::stat(path.c_str(), &st) != 0)
        return {};
    if (!S_ISDIR(st.st_mode))
        return {};
    const FolderKey key{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    // The later of the two: a rename inside the folder moves its modification time, a folder
    // put in place with old times moves its status-change time.
    const std::int64_t changed = std::max(Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim));
    const std::string folded = FoldAscii(name);

    std::lock_guard<std::mutex> lock(mutex_);
    auto found = listings_.find(key);
    // An unsettled listing is reread on every lookup until its change time lies more than
    // kSettleNanoseconds in the past.
    if (found != listings_.end() && found->second.settled && found->second.changed == changed) {
        auto match = found->second.byFoldedName.find(folded);
        return match == found->second.byFoldedName.end() ? std::string() : match->second;
    }

    // The calendar clock, because file modification and status-change times are calendar times.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr)
        return {};
    ++listingsRead_;
    Listing listing;
    listing.changed = changed;
    // Example: a folder changed at 10.0 s is not settled when read at 11.5 s (12.0 is not below
    // 11.5), and is settled when read at 12.5 s.
    listing.settled = changed + kSettleNanoseconds < Nanoseconds(now);
    std::string result;
    bool tooMany = false;
    while (dirent* entry = ::readdir(dir)) {
        const std::string entryName = entry->d_name;
        std::string entryFolded = FoldAscii(entryName);
        // The answer is taken from every entry, even past the name limit, so it holds when nothing
        // gets cached.
        if (result.empty() && entryFolded == folded)
            result = entryName;
        // A folder of exactly kMostNames entries is kept; one more entry drops it. emplace keeps
        // the first entry listed for each folded name.
        if (listing.byFoldedName.size() >= kMostNames)
            tooMany = true;
        else if (!tooMany)
            listing.byFoldedName.emplace(std::move(entryFolded), entryName);
    }
    ::closedir(dir);
    if (tooMany) {
        // A stale listing of an oversized folder is removed so that it is not used again.
        listings_.erase(key);
        return result;
    }
    // Only a new folder clears all the listings at the limit; replacing an existing key does not.
    if (listings_.size() >= kMostFolders && listings_.find(key) == listings_.end())
        listings_.clear();
    listings_[key] = std::move(listing);
    return result;
}

}  // namespace Host
