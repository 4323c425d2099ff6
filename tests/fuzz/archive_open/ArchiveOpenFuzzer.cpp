#include "core/files/FileApi.h"
#include "core/files/FileFinder.h"
#include "core/files/PackageFileReader.h"
#include "core/files/PackageFileSystem.h"
#include "core/files/PublicKeyPower.h"
#include "core/files/TextLineReader.h"
#include "tools/gxpk/lib/ArchiveBuilder.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

using GX4::Tools::Bytes;

const GX4::Tools::ArchiveKeyFile& Key()
{
    static const GX4::Tools::ArchiveKeyFile key = GX4::Tools::GenerateArchiveKey(512);
    return key;
}

// The archive is never written to disk: the process's file API (through which every reader
// reaches files) serves this one path from memory, so an input costs no file system calls.
constexpr const char* kArchivePath = "/vireo-fuzz/archive.pak";

class MemoryArchive {
public:
    // Installs itself as the file API for the rest of the process (a fuzzer never gives it back).
    MemoryArchive()
    {
        GX4::FileApi& api = GX4::GetFileApi();
        api.InvalidHandle = [] { return kInvalid; };
        api.IsValidHandle = [](GX4::FileHandle handle) { return handle != kInvalid; };
        api.OpenRead = [this](const char* path) {
            if (path == nullptr || std::string_view(path) != kArchivePath)
                return kInvalid;
            positions_[++lastHandle_] = 0;
            return lastHandle_;
        };
        // The path is absolute and plain ASCII: the system spells it as the archive was named.
        api.OpenSystemRead = api.OpenRead;
        api.CloseFile = [this](GX4::FileHandle handle) { positions_.erase(handle); };
        api.ReadBytes = [this](GX4::FileHandle handle, void* buffer, std::uint32_t count, std::uint32_t* bytesRead) {
            if (bytesRead != nullptr)
                *bytesRead = 0;
            const auto open = positions_.find(handle);
            if (open == positions_.end() || buffer == nullptr)
                return false;
            const std::size_t at = std::min<std::size_t>(open->second, bytes.size());
            const std::size_t n = std::min<std::size_t>(count, bytes.size() - at);
            std::copy_n(bytes.data() + at, n, static_cast<std::uint8_t*>(buffer));
            open->second += static_cast<std::uint32_t>(n);
            if (bytesRead != nullptr)
                *bytesRead = static_cast<std::uint32_t>(n);
            return true;
        };
        api.SeekFile = [this](GX4::FileHandle handle, std::int32_t offset, std::int32_t origin) -> std::uint32_t {
            const auto open = positions_.find(handle);
            if (origin < 0 || origin > 2)
                return 0;
            if (open == positions_.end())
                return 0xFFFFFFFFu;
            const std::int64_t base = origin == 0 ? 0 : origin == 1 ? open->second : static_cast<std::int64_t>(bytes.size());
            const std::int64_t target = base + offset;
            // As a file: no position before the start, any after the end.
            if (target < 0 || target > 0xFFFFFFFELL)
                return 0xFFFFFFFFu;
            open->second = static_cast<std::uint32_t>(target);
            return open->second;
        };
        api.FileSize = [this](GX4::FileHandle handle) -> std::uint32_t {
            return positions_.count(handle) ? static_cast<std::uint32_t>(bytes.size()) : 0xFFFFFFFFu;
        };
        api.TellFile = [this](GX4::FileHandle handle) -> std::uint32_t {
            const auto open = positions_.find(handle);
            return open != positions_.end() ? open->second : 0xFFFFFFFFu;
        };
    }

    Bytes bytes;

private:
    static constexpr GX4::FileHandle kInvalid = -1;
    std::map<GX4::FileHandle, std::uint32_t> positions_;
    GX4::FileHandle lastHandle_ = 0;
};

// Signing is the slow step and mutated inputs repeat most records: keep recent signatures, and
// one signer (making one works out its Montgomery constants again).
Bytes SignedRecord(const Bytes& record)
{
    static std::map<Bytes, Bytes> recent;
    static GX4::PublicKeyPower signer(Key().publicKey.blockSize, *Key().privateExponent, Key().publicKey.modulus);
    if (const auto it = recent.find(record); it != recent.end())
        return it->second;
    if (recent.size() > 100000)
        recent.clear();
    const Bytes padded = GX4::Tools::PadIndexRecord(record, Key().publicKey.blockSize);
    Bytes block(padded.size());
    signer.Apply(padded.data(), block.data());
    recent.emplace(record, block);
    return block;
}

// Mode 0: the bytes are the archive. Otherwise they are index records (a length byte, then up to
// 53 payload bytes each, count given by the first byte), signed with the fuzzer's key, followed
// by the data area: the fuzzer then reaches past the signature check into the index itself.
Bytes MakeArchive(const std::uint8_t* data, std::size_t size)
{
    if ((data[0] & 1) == 0)
        return Bytes(data + 1, data + size);
    const std::uint32_t maxPayload = Key().publicKey.blockSize - 11;
    std::vector<Bytes> records;
    std::size_t at = 1;
    const std::size_t recordCount = data[0] >> 1;
    for (std::size_t i = 0; i < recordCount && at < size; ++i) {
        const std::size_t stated = data[at++] % (maxPayload + 1);
        const std::size_t length = std::min(stated, size - at);
        records.emplace_back(data + at, data + at + length);
        at += length;
    }
    Bytes archive = {'G', 'X', 'P', 'K', 1};
    for (const Bytes& record : records) {
        const Bytes block = SignedRecord(record);
        archive.insert(archive.end(), block.begin(), block.end());
    }
    archive.insert(archive.end(), data + at, data + size);
    return archive;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static MemoryArchive file;
    file.bytes = MakeArchive(data, size);
    GX4::PackageFileSystem archives;
    if (!archives.Open(kArchivePath, &Key().publicKey))
        return 0;
    // Whatever opened must read within its bounds.
    std::vector<std::uint8_t> buffer(4096);
    for (const GX4::PackageEntry& entry : archives.Entries()) {
        GX4::PackageFileReader reader;
        // A member named by its hash alone; a zero byte would end that name early.
        const std::string byHash = "?" + std::string(reinterpret_cast<const char*>(&entry.pathHash), 4);
        const bool nameIsWhole = byHash.find('\0') == std::string::npos;
        if (!reader.OpenFromPackage(byHash.c_str(), &archives)) {
            if (nameIsWhole)
                __builtin_trap();
            continue;
        }
        while (reader.Read(buffer.data(), static_cast<std::uint32_t>(buffer.size()))) {
        }
        reader.Seek(0, 0);
        while (!GX4::ReadTextLine(reader, "\r\n").empty()) {
        }
    }
    for (const GX4::PackageDirectory& directory : archives.Directories()) {
        for (const std::string& name : directory.names)
            (void)archives.FindEntry(name);
    }
    return 0;
}
