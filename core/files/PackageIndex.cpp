#include "core/files/PackageIndex.h"

#include "core/files/Compression.h"
#include "core/files/FileReader.h"
#include "core/files/IndexDecoder.h"
#include "core/files/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace GX4 {
namespace {

constexpr char kMagic[4] = {'G', 'X', 'P', 'K'};
constexpr std::uint32_t kHeaderBytes = 5;  // magic and version byte
constexpr std::uint32_t kScramblingKeyBytes = 16;

// Reads index blocks one after the other and checks each against the bytes the file holds.
class IndexReader {
public:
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
        if (!reader_.Read(raw_.data(), blockSize_) || reader_.LastCount() != blockSize_)
            return false;
        ++blocksRead_;
        return decoder_.DecodeBlock(raw_.data(), payload_.data(), &length) == 0 && length >= recordBytes;
    }

    std::uint32_t Field(std::uint32_t index) const { return LoadU32(payload_.data() + 4 * index); }
    const std::uint8_t* Payload() const { return payload_.data(); }
    // Whether count more blocks can still be in the file.
    bool Fits(std::uint64_t count) const { return count <= blocksInFile_ - blocksRead_; }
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
bool ReadDirectoryNames(IndexReader& index, std::uint32_t blockSize, PackageIndex& archive,
                        const std::map<std::uint32_t, std::uint32_t>& nameCounts)
{
    if (!index.Next(12))
        return false;
    const std::uint32_t packedSize = index.Field(0);
    const std::uint32_t namesSize = index.Field(1);
    const std::uint32_t blockCount = index.Field(2);
    const std::uint32_t half = blockSize / 2;
    if (!index.Fits(std::uint64_t{blockCount} + 1) || packedSize > std::uint64_t{blockCount} * half)
        return false;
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
    for (const auto& [hash, count] : nameCounts) {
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

}  // namespace

// The index blocks after the header; a fault other than a block that fails says itself in refusal.
bool ReadIndexBlocks(FileReader& reader, IndexDecoder& decoder, PackageIndex& archive, std::string& refusal)
{
    const std::uint64_t fileSize = reader.GetSize();
    const std::uint32_t blockSize = decoder.BlockSize();
    IndexReader index(reader, decoder, fileSize);
    if (!index.Next(4))
        return false;
    const std::uint32_t directoryCount = index.Field(0);
    if (directoryCount > 0) {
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
    if (fileCount == 0) {
        refusal = "it holds no member";
        return false;
    }
    if (!index.Fits(std::uint64_t{fileCount} * 3))
        return false;
    const std::uint64_t dataAreaStart = index.DataAreaStart() + std::uint64_t{fileCount} * 3 * blockSize;
    archive.entries.reserve(fileCount);
    for (std::uint32_t i = 0; i < fileCount; ++i) {
        PackageEntry entry;
        if (!index.Next(8))
            return false;
        entry.size = index.Field(0);
        const std::uint64_t offset = dataAreaStart + index.Field(1);
        if (!index.Next(8))
            return false;
        entry.key = entry.pathHash = index.Field(0);
        entry.contentHash = index.Field(1);
        if (!index.Next(kScramblingKeyBytes))
            return false;
        std::memcpy(entry.scramblingKey.data(), index.Payload(), kScramblingKeyBytes);
        // A member must lie inside the file, or its reads would come up short later.
        if (offset + entry.size > fileSize) {
            refusal = "a member lies past the end of the file";
            return false;
        }
        entry.offset = static_cast<std::uint32_t>(offset);
        archive.entries.push_back(entry);
    }
    return true;
}

bool ReadPackageIndex(FileReader& reader, IndexDecoder& decoder, PackageIndex& archive)
{
    char magic[4];
    std::uint8_t version;
    if (!reader.Read(magic, 4) || std::memcmp(magic, kMagic, 4) != 0 || !reader.Read(&version, 1)) {
        archive = PackageIndex{};
        archive.refusal = "it does not begin as an archive does";
        return false;
    }
    std::string refusal;
    if (ReadIndexBlocks(reader, decoder, archive, refusal))
        return true;
    archive = PackageIndex{};
    // A block fails when it is cut short or damaged, or was sealed with another key.
    archive.refusal = refusal.empty() ? "its index is cut short, damaged or made with another key" : refusal;
    return false;
}

}  // namespace GX4
