#include "core/files/FileFinder.h"

#include "host/text/LoosePath.h"
#include "host/text/PathNames.h"

namespace GX4 {

// The disk folder's entries, read once and sorted by name, so listings do not depend on the
// order the file system keeps them in.
struct FileFinder::DiskListing {
    std::vector<Host::DirectoryEntry> entries;
    std::size_t next = 0;
};

bool FileFinder::FindFirst(PackageFileSystem* packageFileSystem, FileFinder& finder, const char* directoryPath,
                           const char* pattern)
{
    finder = FileFinder();
    if (pattern != nullptr)
        finder.pattern_.emplace(pattern);
    const std::string directory = directoryPath != nullptr ? directoryPath : "";

    if (packageFileSystem != nullptr) {
        if (!packageFileSystem->FindDirectory(directory, finder.nameCursor_, finder.nameEnd_))
            return false;  // no fall-back to the disk; the finder is left in disk mode without a listing
        finder.packageFileSystem_ = packageFileSystem;
        finder.directory_ = directory;
        // The folder was found with its "./" read as ".\\"; the names it gives say so, since a
        // file's name takes "./" in no form that every reader uses.
        if (directory.size() >= 2 && directory[0] == '.' && directory[1] == '/')
            finder.directory_[1] = '\\';
        if (!Host::EndsWithSeparator(directory))
            finder.directory_.push_back('/');
        return finder.SkipToMatchInPackage();
    }

    std::vector<Host::DirectoryEntry> entries = Host::ListDirectory(directory);
    if (entries.empty())
        return false;
    finder.directory_ = directory;
    finder.diskListing_ = std::make_shared<DiskListing>();
    finder.diskListing_->entries = std::move(entries);
    return finder.SkipToMatchOnDisk();
}

bool FileFinder::FindNext(FileFinder& finder)
{
    if (finder.packageFileSystem_ != nullptr) {
        if (finder.nameCursor_ == finder.nameEnd_)
            return false;
        ++finder.nameCursor_;
        return finder.SkipToMatchInPackage();
    }
    if (!finder.diskListing_ || finder.diskListing_->next >= finder.diskListing_->entries.size())
        return false;
    ++finder.diskListing_->next;
    return finder.SkipToMatchOnDisk();
}

bool FileFinder::Matches(const std::string& name) const
{
    return !pattern_ || pattern_->Matches(name);
}

bool FileFinder::SkipToMatchInPackage()
{
    while (nameCursor_ != nameEnd_ && !Matches(*nameCursor_))
        ++nameCursor_;
    if (nameCursor_ == nameEnd_)
        return false;
    current = directory_ + *nameCursor_;
    return true;
}

bool FileFinder::SkipToMatchOnDisk()
{
    auto& listing = *diskListing_;
    while (listing.next < listing.entries.size()) {
        const Host::DirectoryEntry& entry = listing.entries[listing.next];
        if (!entry.isDirectory && Matches(entry.name))
            break;
        ++listing.next;
    }
    if (listing.next >= listing.entries.size())
        return false;
    const std::string& name = listing.entries[listing.next].name;
    const bool joinsBare = directory_.empty() || Host::EndsWithSeparator(directory_);
    current = joinsBare ? directory_ + name : directory_ + "\\" + name;
    return true;
}

}  // namespace GX4
