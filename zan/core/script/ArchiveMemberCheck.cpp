/*
 * Compares bytes read from an archive member with the content hash that the member's package
 * reader reports. The path form reads the whole file first, up to 256 MiB. A reader that is not a
 * package reader always matches.
 */
#include "zan/core/script/ArchiveMemberCheck.h"

#include "core/files/PackageFileReader.h"
#include "core/files/PathHash.h"
#include "zan/core/io/FileIO.h"

#include <memory>
#include <vector>

namespace Zan {

namespace {

// A document or script larger than this is not read for the check.
constexpr std::int64_t kLargestCheckedFile = 256 * 1024 * 1024;

}  // namespace

bool MatchesArchiveIndex(IFileIO& file, const std::uint8_t* bytes, std::size_t size)
{
    void* handle = nullptr;
    // Only a PackageFileReader has a hash to answer to; any other reader passes.
    if (!file.QueryHandle(typeid(GX4::PackageFileReader), &handle) || handle == nullptr)
        return true;
    auto* member = static_cast<GX4::PackageFileReader*>(handle);
    // The hash covers exactly the bytes given, so a partial or altered read does not match.
    return GX4::HashBytes(bytes, bytes + size) == member->GetContentHash();
}

bool FileMatchesArchiveIndex(const char* path)
{
    if (path == nullptr)
        return false;
    std::unique_ptr<IFileIO> file(OpenFileReader(path));
    if (!file)
        return false;
    const std::int64_t size = file->GetSize();
    // A negative or over-limit size fails before anything is allocated.
    if (size < 0 || size > kLargestCheckedFile)
        return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!file->ReadWhole(bytes.data(), bytes.size()))
        return false;
    // The same reader is asked, so the hash belongs to the member that was read.
    return MatchesArchiveIndex(*file, bytes.data(), bytes.size());
}

}  // namespace Zan
