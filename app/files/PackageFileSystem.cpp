/*
 * Builds an in-memory index over one or more package archives and answers path and directory
 * lookups against it. Open reads an archive's header and encoded index blocks through IndexReader
 * into a local ArchiveIndex. Only after that succeeds does it merge directories and entries into
 * the sorted members, so a failed read changes nothing. Entries stay sorted by path hash with one
 * per hash, and later archives replace earlier ones; directory name lists stay sorted and unique.
 * Lookups drop the folder prefix recorded by the last Open, hash the rest and binary-search.
 */
#include "app/files/PackageFileSystem.h"

#include "app/files/Compression.h"
#include "app/files/FileReader.h"
#include "app/files/IndexDecoder.h"
#include "app/files/LittleEndian.h"
#include "app/files/PathHash.h"
#include "host/text/TextCodec.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

namespace GX4 {
namespace {

// Compared with the archive's first four bytes; a mismatch fails ReadIndex before any block is
// read.
constexpr char kMagic[4] = {'G', 'X', 'P', 'K'};
constexpr std::uint32_t kHeaderBytes = 5;  // magic and version byte
// Payload length the third index block of each member must reach; all 16 bytes become that
// member's scrambling key.
constexpr std::uint32_t kScramblingKeyBytes = 16;

// Atomic because threads share it; in this file only GetPackageFileSystem and SetPackageFileSystem
// touch it.
std::atomic<PackageFileSystem*> g_packageFileSystem{nullptr};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Length of the folder part plus 1 (0 without a folder part); a separator that is the trail
// byte of a two-byte character does not count.
std::uint32_t BaseLength(const std::string& path)
{
    // Example: "data\x.pak" ends with base 5, the length of "data\"; "x.pak" keeps 0.
    std::uint32_t base = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (IsLeadByte(c))
            ++i;
        else if (IsSeparator(path[i]))
            base = static_cast<std::uint32_t>(i + 1);
    }
    return base;
}

bool IsAbsolutePath(const char* path, std::size_t length)
{
    if (length >= 1 && path[0] == '/')
        return true;
    // With two or more bytes, any character followed by ':' counts, as with a drive letter, and so
    // does a leading pair of backslashes.
    return length >= 2 && (path[1] == ':' || (path[0] == '\\' && path[1] == '\\'));
}

std::string CurrentDirectory()
{
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    // An error gives an empty string; otherwise the UTF-8 path is converted with
    // Host::Utf8ToCp932.
    return error ? std::string() : Host::Utf8ToCp932(here.string());
}

// What one archive's index holds, kept apart until the whole index has been read.
struct ArchiveIndex {
    // Directory hash to the names read for it, in stream order; they are sorted only when Open
    // merges them.
    std::map<std::uint32_t, std::vector<std::string>> directories;
    std::vector<PackageEntry> entries;
};

// Reads index blocks one after the other and checks each against the bytes the file holds.
class IndexReader {
public:
    // blocksInFile_ counts the whole blocks after the 5-byte header, e.g. a 1029-byte file with
    // 32-byte blocks holds 32; it bounds every count the index states.
    IndexReader(FileReader& reader, IndexDecoder& decoder, std::uint64_t fileSize)
        : reader_(reader), decoder_(decoder), blockSize_(decoder.BlockSize()),
          raw_(blockSize_), payload_(blockSize_),
          blocksInFile_(fileSize >= kHeaderBytes ? (fileSize - kHeaderBytes) / blockSize_ : 0)
    {
    }

    // Decodes the next block; false unless it decodes to at least recordBytes of payload.
    bool Next(std::uint32_t recordBytes)
    {
        std::uint32_t length = 0;
        // A short read fails the block; blocksRead_ grows only after a full read, so DataAreaStart
        // follows the bytes consumed.
        if (!reader_.Read(raw_.data(), blockSize_) || reader_.LastCount() != blockSize_)
            return false;
        ++blocksRead_;
        // A decode result of 0 is success; the recordBytes check is what lets callers read that
        // many payload bytes through Field.
        return decoder_.DecodeBlock(raw_.data(), payload_.data(), &length) == 0 && length >= recordBytes;
    }

    // Little-endian 32-bit value at byte 4 * index, so Field(2) needs the 12 bytes Next(12)
    // checked.
    std::uint32_t Field(std::uint32_t index) const { return LoadU32(payload_.data() + 4 * index); }
    const std::uint8_t* Payload() const { return payload_.data(); }
    // Whether count more blocks can still be in the file.
    bool Fits(std::uint64_t count) const { return count <= blocksInFile_ - blocksRead_; }
    // Example: with 32-byte blocks and 10 blocks read, the next block starts at 5 + 320 = 325.
    std::uint64_t DataAreaStart() const { return kHeaderBytes + std::uint64_t{blockSize_} * blocksRead_; }

private:
    FileReader& reader_;
    IndexDecoder& decoder_;
    std::uint32_t blockSize_;
    std::vector<std::uint8_t> raw_;
    std::vector<std::uint8_t> payload_;
    std::uint64_t blocksInFile_;
    std::uint64_t blocksRead_ = 0;
};

// The name stream: M half-blocks whose first C bytes inflate to U bytes of NUL-terminated names,
// directories in ascending hash order. Names are never taken beyond the inflated bytes; a
// directory whose names run short lists what there is.
bool ReadDirectoryNames(IndexReader& index, std::uint32_t blockSize, ArchiveIndex& archive,
                        const std::map<std::uint32_t, std::uint32_t>& nameCounts)
{
    // Header block: packed size C, inflated size U and half-block count M, as fields 0, 1 and 2.
    if (!index.Next(12))
        return false;
    const std::uint32_t packedSize = index.Field(0);
    const std::uint32_t namesSize = index.Field(1);
    const std::uint32_t blockCount = index.Field(2);
    const std::uint32_t half = blockSize / 2;
    // M + 1 covers the name blocks and the file-count block ReadIndex reads next; C must fit
    // inside the M half-blocks gathered.
    if (!index.Fits(std::uint64_t{blockCount} + 1) || packedSize > std::uint64_t{blockCount} * half)
        return false;
    // Filled from the first half of each block's payload, e.g. 64-byte blocks give 32 bytes each,
    // so M = 3 yields 96 bytes.
    std::vector<std::uint8_t> stream(std::size_t{blockCount} * half);
    for (std::uint32_t i = 0; i < blockCount; ++i) {
        if (!index.Next(half))
            return false;
        std::memcpy(stream.data() + std::size_t{i} * half, index.Payload(), half);
    }
    // The stated size U only caps the output; memory grows with what really inflates, and a
    // stream that breaks off keeps what it produced.
    std::vector<std::uint8_t> names;
    if (namesSize > 0)
        UncompressGrowing(stream.data(), packedSize, names, namesSize);

    auto at = names.begin();
    // nameCounts is a std::map, so directories take names in ascending hash order: counts {1: 2,
    // 5: 1} over "a", "b", "c" give directory 1 a and b, directory 5 c.
    for (const auto& [hash, count] : nameCounts) {
        // Each counted directory gets a list, empty once the names run out; after an unterminated
        // tail every later directory stays empty, since the search finds no terminator again.
        std::vector<std::string>& list = archive.directories[hash];
        for (std::uint32_t n = 0; n < count; ++n) {
            const auto terminator = std::find(at, names.end(), std::uint8_t{0});
            if (terminator == names.end())
                break;  // an unterminated tail is not a name
            list.emplace_back(at, terminator);
            at = terminator + 1;
        }
    }
    return true;
}

// Index layout after magic and version: a directory-count block, one (hash, name count) block per
// directory, the name stream when there are directories, a file-count block, then three blocks per
// file.
bool ReadIndex(FileReader& reader, IndexDecoder& decoder, ArchiveIndex& archive)
{
    const std::uint64_t fileSize = reader.GetSize();
    const std::uint32_t blockSize = decoder.BlockSize();
    char magic[4];
    std::uint8_t version;
    if (!reader.Read(magic, 4) || std::memcmp(magic, kMagic, 4) != 0 || !reader.Read(&version, 1))
        return false;

    IndexReader index(reader, decoder, fileSize);
    if (!index.Next(4))
        return false;
    const std::uint32_t directoryCount = index.Field(0);
    if (directoryCount > 0) {
        // Rejects a count larger than the remaining blocks before any of those blocks is read.
        if (!index.Fits(directoryCount))
            return false;
        // A repeated directory hash takes the later count.
        std::map<std::uint32_t, std::uint32_t> nameCounts;
        for (std::uint32_t i = 0; i < directoryCount; ++i) {
            if (!index.Next(8))
                return false;
            nameCounts[index.Field(0)] = index.Field(1);
        }
        if (!ReadDirectoryNames(index, blockSize, archive, nameCounts))
            return false;
    }

    if (!index.Next(4))
        return false;
    const std::uint32_t fileCount = index.Field(0);
    // An archive with no files is rejected; the three-blocks-per-file check also bounds the
    // reserve below by the file size.
    if (fileCount == 0 || !index.Fits(std::uint64_t{fileCount} * 3))
        return false;
    // The data area starts right after the index: the blocks read so far plus three per file;
    // member offsets in the index count from there.
    const std::uint64_t dataAreaStart = index.DataAreaStart() + std::uint64_t{fileCount} * 3 * blockSize;
    archive.entries.reserve(fileCount);
    for (std::uint32_t i = 0; i < fileCount; ++i) {
        PackageEntry entry;
        if (!index.Next(8))
            return false;
        entry.size = index.Field(0);
        // Kept in 64 bits, so adding the index offset and then the size cannot wrap.
        const std::uint64_t offset = dataAreaStart + index.Field(1);
        if (!index.Next(8))
            return false;
        // Lookups match on key, which is the path hash the index gives.
        entry.key = entry.pathHash = index.Field(0);
        entry.contentHash = index.Field(1);
        if (!index.Next(kScramblingKeyBytes))
            return false;
        std::memcpy(entry.scramblingKey.data(), index.Payload(), kScramblingKeyBytes);
        // A member must lie inside the file, or its reads would come up short later.
        if (offset + entry.size > fileSize)
            return false;
        entry.offset = static_cast<std::uint32_t>(offset);
        archive.entries.push_back(entry);
    }
    return true;
}

// Inserts name at its sorted place unless it is there already.
void InsertName(std::vector<std::string>& names, const std::string& name)
{
    const auto at = std::lower_bound(names.begin(), names.end(), name);
    if (at == names.end() || *at != name)
        names.insert(at, name);
}

}  // namespace

PackageFileSystem::PackageFileSystem() = default;

PackageFileSystem::~PackageFileSystem()
{
    Close();
}

bool PackageFileSystem::Open(const std::string& archivePath, const PackageKey* key)
{
    return Open(archivePath.c_str(), key);
}

bool PackageFileSystem::Open(const char* archivePath, const PackageKey* key)
{
    if (archivePath == nullptr || *archivePath == '\0')
        return false;
    FileReader reader;
    if (!reader.Open(archivePath))
        return false;
    const std::string path = archivePath;
    std::string absolutePath = path;
    // A relative path is joined to the current directory with a backslash, e.g. "data\x.pak" under
    // "C:\game" becomes "C:\game\data\x.pak".
    if (!IsAbsolutePath(path.c_str(), path.size()))
        absolutePath = CurrentDirectory() + "\\" + path;

    // Without a key the decoder is default-built; either way an unusable decoder fails Open.
    IndexDecoder decoder = key != nullptr ? IndexDecoder(*key) : IndexDecoder();
    if (!decoder.IsUsable())
        return false;
    ArchiveIndex archive;
    // Nothing in the members changes before the index has been read in full, so a failed Open
    // leaves earlier archives as they were.
    if (!ReadIndex(reader, decoder, archive))
        return false;

    // Each Open overwrites both lengths, so prefix dropping in lookups follows the archive opened
    // last.
    relativeBaseLength_ = BaseLength(path);
    absoluteBaseLength_ = BaseLength(absolutePath);

    // directories_ stays sorted by hash: a new hash goes in with its names sorted and
    // deduplicated, a known one gains the new names in place, so listings unite all archives.
    for (auto& [hash, names] : archive.directories) {
        const auto at = std::lower_bound(directories_.begin(), directories_.end(), hash,
                                         [](const PackageDirectory& d, std::uint32_t h) { return d.hash < h; });
        if (at == directories_.end() || at->hash != hash) {
            std::sort(names.begin(), names.end());
            names.erase(std::unique(names.begin(), names.end()), names.end());
            directories_.insert(at, PackageDirectory{hash, std::move(names)});
        } else {
            for (const std::string& name : names)
                InsertName(at->names, name);
        }
    }

    // The last entry read for a path wins, within this index and over earlier archives.
    const auto archiveNumber = static_cast<std::uint32_t>(archiveNames_.size());
    // The archive number is the position this archive takes in archiveNames_, archiveFilePaths_
    // and archiveStreams_.
    for (PackageEntry& entry : archive.entries)
        entry.archive = archiveNumber;
    // stable_sort keeps equal keys in read order, so the last of each run is the entry read last
    // for that path.
    std::stable_sort(archive.entries.begin(), archive.entries.end(),
                     [](const PackageEntry& a, const PackageEntry& b) { return a.key < b.key; });
    std::vector<PackageEntry> merged;
    merged.reserve(entries_.size() + archive.entries.size());
    auto old = entries_.begin();
    // Merges two key-sorted lists: old keys 3 and 7 with new entries 7a, 5, 7b sort to 5, 7a, 7b
    // and merge to 3, 5, 7b.
    for (auto next = archive.entries.begin(); next != archive.entries.end();) {
        auto last = next;
        while (last + 1 != archive.entries.end() && (last + 1)->key == next->key)
            ++last;
        while (old != entries_.end() && old->key < next->key)
            merged.push_back(*old++);
        // entries_ holds each key once, so dropping one equal old entry keeps the result unique.
        if (old != entries_.end() && old->key == next->key)
            ++old;
        merged.push_back(*last);
        next = last + 1;
    }
    merged.insert(merged.end(), old, entries_.end());
    // Replacing entries_ invalidates every PackageEntry pointer handed out before.
    entries_ = std::move(merged);

    archiveNames_.push_back(path);
    // Members are read from the absolute path, so a later change of the current directory
    // cannot switch them to another file.
    archiveFilePaths_.push_back(absolutePath);
    // The handle is stored whether or not it opened; Close tests each one with IsValidHandle.
    archiveStreams_.push_back(GetFileApi().OpenRead(absolutePath.c_str()));
    return true;
}

void PackageFileSystem::Close()
{
    FileApi& api = GetFileApi();
    for (FileHandle stream : archiveStreams_) {
        if (api.IsValidHandle(stream))
            api.CloseFile(stream);
    }
    archiveStreams_.clear();
    archiveNames_.clear();
    archiveFilePaths_.clear();
    entries_.clear();
    directories_.clear();
    relativeBaseLength_ = absoluteBaseLength_ = 0;
    // resourceDirectories_ is the one member this file guards with resourceMutex_, as
    // AddResourceDirectory and IsInResourceDirectory do.
    std::lock_guard lock(resourceMutex_);
    resourceDirectories_.clear();
}

const std::string& PackageFileSystem::ArchiveFilePath(std::uint32_t archiveNumber) const
{
    // An unknown archive number yields a reference to this empty string, which outlives the call.
    static const std::string none;
    return archiveNumber < archiveFilePaths_.size() ? archiveFilePaths_[archiveNumber] : none;
}

// The prefix the NUL-terminated forms drop: the absolute folder, or the relative folder after ".\".
std::size_t PackageFileSystem::PrefixToDrop(const char* path, std::size_t length) const
{
    // Example: after opening "C:\game\data\x.pak" the absolute base is 13, so
    // "C:\game\data\img\a.png" is hashed as "img\a.png".
    if (length > absoluteBaseLength_ && IsAbsolutePath(path, length))
        return absoluteBaseLength_;
    // With "data\x.pak" opened, ".\data\img\a.png" drops the base 5 plus 2, leaving "img\a.png";
    // the drop never exceeds the length.
    if (length >= 2 && path[0] == '.' && path[1] == '\\')
        return std::min<std::size_t>(relativeBaseLength_ + 2, length);
    return 0;
}

std::uint32_t PackageFileSystem::PathKey(const char* path) const
{
    // Null or empty paths give key 0 without hashing.
    if (path == nullptr || *path == '\0')
        return 0;
    const std::size_t length = std::strlen(path);
    const std::size_t drop = PrefixToDrop(path, length);
    return HashPath(path + drop, length - drop);
}

std::uint32_t PackageFileSystem::PathKey(const std::string& path) const
{
    // Unlike the NUL-terminated form, an empty string is hashed rather than mapped to 0.
    const std::size_t length = path.size();
    const std::size_t relative = relativeBaseLength_;
    std::size_t drop = 0;
    // Here a '/' after '.' also counts, a "." path too short for the base drops nothing, and any
    // other path drops the relative base, e.g. "data\img\a.png" with "data\x.pak" opened hashes
    // "img\a.png".
    if (length > absoluteBaseLength_ && IsAbsolutePath(path.data(), length))
        drop = absoluteBaseLength_;
    else if (length >= 2 && path[0] == '.' && IsSeparator(path[1]))
        drop = length >= relative + 2 ? relative + 2 : 0;
    else
        drop = std::min(relative, length);
    return HashPath(path.data() + drop, length - drop);
}

const PackageEntry* PackageFileSystem::FindEntryByKey(std::uint32_t key) const
{
    // The binary search relies on entries_ being sorted by key without repeats, as Open's merge
    // keeps it; the pointer lasts until the next Open or Close.
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), key,
                                     [](const PackageEntry& e, std::uint32_t k) { return e.key < k; });
    return at != entries_.end() && at->key == key ? &*at : nullptr;
}

const PackageEntry* PackageFileSystem::FindEntry(const char* path) const
{
    return FindEntryByKey(PathKey(path));
}

const PackageEntry* PackageFileSystem::FindEntry(const std::string& path) const
{
    return FindEntryByKey(PathKey(path));
}

std::uint32_t PackageFileSystem::DirectoryKey(const char* directoryPath) const
{
    // Only null gives 0; an empty path is still hashed, after the same prefix drop as PathKey's
    // NUL-terminated form.
    if (directoryPath == nullptr)
        return 0;
    const std::size_t length = std::strlen(directoryPath);
    const std::size_t drop = PrefixToDrop(directoryPath, length);
    return HashDirectoryPath(directoryPath + drop, length - drop);
}

std::uint32_t PackageFileSystem::DirectoryKey(const std::string& directoryPath) const
{
    // Unlike PathKey, the string form goes through the NUL-terminated one and so takes its prefix
    // rules.
    return DirectoryKey(directoryPath.c_str());
}

bool PackageFileSystem::FindDirectory(const char* directoryPath, NameIterator& first, NameIterator& last) const
{
    const std::uint32_t key = DirectoryKey(directoryPath);
    const auto at = std::lower_bound(directories_.begin(), directories_.end(), key,
                                     [](const PackageDirectory& d, std::uint32_t k) { return d.hash < k; });
    if (at == directories_.end() || at->hash != key)
        return false;
    // The iterators point into the directory's sorted name list; a later Open that adds names to
    // it, or Close, can invalidate them.
    first = at->names.begin();
    last = at->names.end();
    return true;
}

bool PackageFileSystem::FindDirectory(const std::string& directoryPath, NameIterator& first,
                                      NameIterator& last) const
{
    return FindDirectory(directoryPath.c_str(), first, last);
}

void PackageFileSystem::AddResourceDirectory(const char* directoryPath)
{
    if (directoryPath == nullptr)
        return;
    const std::size_t length = std::strlen(directoryPath);
    // The whole path is hashed with no prefix dropped, and a hash already listed is ignored.
    const std::uint32_t hash = HashPath(directoryPath, length);
    std::lock_guard lock(resourceMutex_);
    for (const ResourceDirectory& known : resourceDirectories_) {
        if (known.hash == hash)
            return;
    }
    resourceDirectories_.push_back({hash, length});
}

bool PackageFileSystem::IsInResourceDirectory(const char* path, std::size_t length) const
{
    if (path == nullptr || length == 0)
        return false;
    // Example: with "img\" added (length 4) and absolute base 13, "C:\game\data\img\a.png" leaves
    // "img\a.png", whose first 4 bytes hash to the stored value.
    const std::size_t drop = PrefixToDrop(path, length);
    const char* rest = path + drop;
    const std::size_t remaining = length - drop;
    std::lock_guard lock(resourceMutex_);
    for (const ResourceDirectory& directory : resourceDirectories_) {
        // A prefix test on bytes, not on path components.
        if (remaining >= directory.length && HashPath(rest, directory.length) == directory.hash)
            return true;
    }
    return false;
}

PackageFileSystem* GetPackageFileSystem()
{
    // The pointer stored last by SetPackageFileSystem, or null before any call.
    return g_packageFileSystem.load();
}

void SetPackageFileSystem(PackageFileSystem* packageFileSystem)
{
    // Only the pointer is replaced; the previous file system is neither closed nor deleted here.
    g_packageFileSystem.store(packageFileSystem);
}

}  // namespace GX4
