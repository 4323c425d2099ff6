/*
 * Builds a signed archive in two steps. LayOutArchive turns the members into index record payloads
 * plus a scrambled data area. WriteArchive pads each payload to the key's block width, applies the
 * private exponent, and appends the data area. The index holds the directory count, then one
 * (hash, name count) record per directory, a packed-names record and the name blocks. The member
 * count follows, then three records per member. LayOutArchive must receive the key's block size,
 * or PadIndexRecord rejects the name blocks.
 */
#include "tools/gxpk/lib/ArchiveBuilder.h"

#include "core/files/Compression.h"
#include "core/files/LittleEndian.h"
#include "core/files/PathHash.h"
#include "core/files/PublicKeyPower.h"
#include "host/text/TextCodec.h"

#include <algorithm>
#include <map>
#include <random>
#include <stdexcept>

namespace GX4::Tools {
namespace {


constexpr std::uint8_t kFormatVersion = 1;
constexpr std::uint32_t kMinPaddingBytes = 8;

Bytes Record(std::initializer_list<std::uint32_t> fields)
{
    // Each field takes four bytes through StoreU32, so {a, b} gives an 8-byte record.
    Bytes record(fields.size() * 4);
    std::size_t at = 0;
    for (std::uint32_t field : fields) {
        StoreU32(record.data() + at, field);
        at += 4;
    }
    return record;
}

// The folder part and the name of a member path ("a/b/c.txt" -> "a/b", "c.txt").
std::pair<std::string, std::string> SplitPath(const std::string& path)
{
    // A path with no separator gets an empty folder, so it adds no directory entry.
    const std::size_t cut = LastPathSeparator(path);
    if (cut == std::string::npos)
        return {std::string(), path};
    return {path.substr(0, cut), path.substr(cut + 1)};
}

}  // namespace

std::array<std::uint8_t, 16> RandomScramblingKey()
{
    // One device is kept per thread. Each call fills four key bytes, lowest byte first, so four
    // calls cover 16 bytes.
    static thread_local std::random_device device;
    std::array<std::uint8_t, 16> key{};
    for (std::size_t i = 0; i < key.size(); i += 4) {
        const unsigned value = device();
        for (std::size_t j = 0; j < 4; ++j)
            key[i + j] = static_cast<std::uint8_t>(value >> (8 * j));
    }
    return key;
}

ArchiveLayout LayOutArchive(const std::vector<ArchiveMember>& members, std::uint32_t blockSize, bool withDirectories)
{
    ArchiveLayout layout;
    // Directory hash -> names; names sorted by byte value inside each directory.
    std::map<std::uint32_t, std::vector<std::string>> directories;
    if (withDirectories) {
        for (const ArchiveMember& member : members) {
            const auto [folder, name] = SplitPath(member.path);
            if (!folder.empty())
                directories[HashDirectoryPath(folder)].push_back(name);
        }
    }
    // The directory count is always the first record, 0 when directories are off or every member
    // sits at the top level.
    layout.indexRecords.push_back(Record({static_cast<std::uint32_t>(directories.size())}));
    if (!directories.empty()) {
        std::string stream;
        for (auto& [hash, names] : directories) {
            // The map already orders directories by hash. Names are sorted and deduplicated, so
            // two members with the same name in one folder list it once.
            std::sort(names.begin(), names.end());
            names.erase(std::unique(names.begin(), names.end()), names.end());
            layout.indexRecords.push_back(Record({hash, static_cast<std::uint32_t>(names.size())}));
            for (const std::string& name : names) {
                stream += name;
                stream.push_back('\0');
            }
        }
        // The stream is every name NUL-terminated, in directory order. The per-directory counts
        // tell a reader how many names belong to each hash.
        Bytes packed(CompressBound(static_cast<std::uint32_t>(stream.size())));
        const std::uint32_t packedSize = Compress(stream.data(), static_cast<std::uint32_t>(stream.size()),
                                                  packed.data(), static_cast<std::uint32_t>(packed.size()));
        if (packedSize == 0)
            throw std::runtime_error("cannot compress the directory names");
        // Chunks are half a block so that each one, plus the 3 marker bytes and 8 padding bytes,
        // fits PadIndexRecord. Example: blockSize 128 gives 64-byte chunks; 150 packed bytes give
        // (150 + 63) / 64 = 3 blocks, zero-filled to 192.
        const std::uint32_t half = blockSize / 2;
        const std::uint32_t blockCount = (packedSize + half - 1) / half;
        // Packed size, unpacked size and block count let a reader drop the zero tail and size the
        // inflated names.
        layout.indexRecords.push_back(Record({packedSize, static_cast<std::uint32_t>(stream.size()), blockCount}));
        packed.resize(std::size_t{blockCount} * half, 0);
        for (std::uint32_t i = 0; i < blockCount; ++i)
            layout.indexRecords.emplace_back(packed.begin() + std::size_t{i} * half,
                                             packed.begin() + std::size_t{i + 1} * half);
    }

    layout.indexRecords.push_back(Record({static_cast<std::uint32_t>(members.size())}));
    for (const ArchiveMember& member : members) {
        // The offset is relative to the data area and taken before this member's bytes are
        // appended. Members therefore sit back to back in input order.
        const auto offset = static_cast<std::uint32_t>(layout.dataArea.size());
        // 0 marks a member whose content hash is not stored.
        const std::uint32_t contentHash =
            member.storeContentHash ? HashBytes(member.content.data(), member.content.data() + member.content.size()) : 0;
        layout.indexRecords.push_back(Record({static_cast<std::uint32_t>(member.content.size()), offset}));
        layout.indexRecords.push_back(Record({HashPath(member.path), contentHash}));
        // The member's 16 key bytes form a record of their own.
        layout.indexRecords.emplace_back(member.scramblingKey.begin(), member.scramblingKey.end());
        // Byte p is XORed with key byte p % 16, so applying the same key again restores the
        // content.
        for (std::size_t p = 0; p < member.content.size(); ++p)
            layout.dataArea.push_back(member.content[p] ^ member.scramblingKey[p % 16]);
    }
    return layout;
}

Bytes PadIndexRecord(const Bytes& payload, std::uint32_t blockSize)
{
    // The payload must leave 8 FF bytes beside the 3 marker bytes. With blockSize 128, payloads of
    // up to 117 bytes fit.
    if (payload.size() + 3 + kMinPaddingBytes > blockSize)
        throw std::invalid_argument("index record too long for the block size");
    Bytes block(blockSize, 0xFF);
    block[0] = 0x00;
    block[1] = 0x01;
    // The payload is right-aligned. For blockSize 128 and an 8-byte payload, the separator sits at
    // 119, the payload fills 120..127, and bytes 2..118 stay FF.
    const std::size_t separator = blockSize - payload.size() - 1;
    block[separator] = 0x00;
    std::copy(payload.begin(), payload.end(), block.begin() + static_cast<std::ptrdiff_t>(separator) + 1);
    return block;
}

Bytes SignIndexBlock(const ArchiveKeyFile& key, const Bytes& paddedBlock)
{
    // Only a key loaded or generated with its private half can sign.
    if (!key.privateExponent)
        throw std::invalid_argument("the key has no private half");
    const std::uint32_t blockSize = key.publicKey.blockSize;
    if (paddedBlock.size() != blockSize)
        throw std::invalid_argument("an index block must be as wide as the key's blocks");
    // The same power the reader applies, with the private exponent: the Montgomery form makes
    // signing many records cheap (archives of many members, fuzzing).
    GX4::PublicKeyPower power(blockSize, *key.privateExponent, key.publicKey.modulus);
    // The result always has blockSize bytes, whatever size the power produces.
    Bytes block(blockSize, 0);
    power.Apply(paddedBlock.data(), block.data());
    return block;
}

Bytes WriteArchive(const ArchiveKeyFile& key, const ArchiveLayout& layout)
{
    const std::uint32_t blockSize = key.publicKey.blockSize;
    // The 5-byte header is the magic followed by format version 1.
    Bytes archive = {'G', 'X', 'P', 'K', kFormatVersion};
    // Each record becomes exactly one block, so the final size is known in advance.
    archive.reserve(archive.size() + layout.indexRecords.size() * blockSize + layout.dataArea.size());
    for (const Bytes& record : layout.indexRecords) {
        // Every record is padded and signed on its own, in layout order.
        const Bytes block = SignIndexBlock(key, PadIndexRecord(record, blockSize));
        archive.insert(archive.end(), block.begin(), block.end());
    }
    archive.insert(archive.end(), layout.dataArea.begin(), layout.dataArea.end());
    return archive;
}

}  // namespace GX4::Tools
