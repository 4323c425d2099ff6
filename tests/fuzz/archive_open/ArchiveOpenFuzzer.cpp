#include "core/files/FileFinder.h"
#include "core/files/PackageFileReader.h"
#include "core/files/PackageFileSystem.h"
#include "core/files/TextLineReader.h"
#include "tools/gxpk/lib/ArchiveBuilder.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using GX4::Tools::Bytes;

const GX4::Tools::ArchiveKeyFile& Key()
{
    static const GX4::Tools::ArchiveKeyFile key = GX4::Tools::GenerateArchiveKey(512);
    return key;
}

const std::string& ArchivePath()
{
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("vireo-fuzz-archive-" + std::to_string(std::random_device{}()) + ".pak"))
                                        .string();
    return path;
}

// Signing is the slow step and mutated inputs repeat most records: keep recent signatures.
Bytes SignedRecord(const Bytes& record)
{
    static std::map<Bytes, Bytes> recent;
    if (const auto it = recent.find(record); it != recent.end())
        return it->second;
    if (recent.size() > 100000)
        recent.clear();
    const Bytes block = GX4::Tools::SignIndexBlock(Key(), GX4::Tools::PadIndexRecord(record, Key().publicKey.blockSize));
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
    {
        const Bytes archive = MakeArchive(data, size);
        std::ofstream out(ArchivePath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    }
    GX4::PackageFileSystem archives;
    if (!archives.Open(ArchivePath(), &Key().publicKey))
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
