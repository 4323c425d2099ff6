#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

struct stat;

namespace Host {

// The names of folders, kept so that a case-insensitive lookup that misses does not read the
// whole folder every time. A listing is used again only while the folder's identity and change
// time are the ones it was read under, and only once that change time lies clearly in the past
// (a change in the same clock tick as the listing could otherwise keep the same time).
//
// Threads: any; one lock guards the listings. Limits: at most kMostFolders listings (all are
// dropped when more are needed) and none of a folder above kMostNames entries.
class FolderNameCache {
public:
    static constexpr std::size_t kMostFolders = 256;
    static constexpr std::size_t kMostNames = 65536;
    // A folder changed less than this before its listing is listed again on the next lookup.
    static constexpr std::int64_t kSettleNanoseconds = 2'000'000'000;

    static FolderNameCache& Instance();

    // The name in folder whose ASCII letters match name ignoring case (the first one listed);
    // empty when none does or the folder cannot be read. folderStatus, when given, is the
    // folder's status just read by the caller.
    std::string FindFolded(const std::string& folder, const std::string& name,
                           const struct stat* folderStatus = nullptr);

    // Listings read from disk so far (tests).
    std::uint64_t ListingsRead() const;

private:
    struct Listing {
        std::int64_t changed = 0;
        bool settled = false;
        std::unordered_map<std::string, std::string> byFoldedName;
    };
    using FolderKey = std::pair<std::uint64_t, std::uint64_t>;

    mutable std::mutex mutex_;
    std::map<FolderKey, Listing> listings_;
    std::uint64_t listingsRead_ = 0;
};

}  // namespace Host
