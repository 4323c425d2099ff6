#include "app/files/PackageFileReader.h"

#include "app/files/LittleEndian.h"
#include "app/files/PackageFileSystem.h"
#include "app/files/PathHash.h"

#include <algorithm>
#include <cstring>

namespace GX4 {
namespace {

// The key repeats every 16 bytes, so a block of four periods is XORed as one 64-byte value. The
// compiler splits it into the widest registers the processor has (a copy of the function is
// made for each width and picked when the program loads), so the pass stays far faster than the
// file read.
using KeyBlock = std::uint8_t __attribute__((vector_size(64)));

// The copy is picked by a resolver that the dynamic loader calls while it relocates the program,
// before the thread sanitizer's runtime is set up; that sanitizer instruments the resolver too,
// and its call into the runtime crashes the program at start-up. Its build keeps one copy.
#if defined(__SANITIZE_THREAD__)
#define VIREO_WIDEST_REGISTER_COPIES
#else
#define VIREO_WIDEST_REGISTER_COPIES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif

// XORs n bytes in place with the member key, the byte at member position p taking key[p mod 16].
// The key is rotated once to the starting position so the loop runs on whole key periods.
VIREO_WIDEST_REGISTER_COPIES
void Descramble(std::uint8_t* data, std::uint32_t n, const std::uint8_t (&key)[16], std::uint32_t position)
{
    std::uint8_t rotated[sizeof(KeyBlock)];
    for (std::uint32_t i = 0; i < sizeof rotated; ++i)
        rotated[i] = key[(position + i) & 15];
    KeyBlock periods;
    std::memcpy(&periods, rotated, sizeof periods);
    constexpr std::uint32_t kBlock = sizeof(KeyBlock);
    std::uint32_t i = 0;
    for (; i + 2 * kBlock <= n; i += 2 * kBlock) {
        KeyBlock a, b;
        std::memcpy(&a, data + i, kBlock);
        std::memcpy(&b, data + i + kBlock, kBlock);
        a ^= periods;
        b ^= periods;
        std::memcpy(data + i, &a, kBlock);
        std::memcpy(data + i + kBlock, &b, kBlock);
    }
    for (; i < n; ++i)
        data[i] ^= rotated[i & 15];
}

}  // namespace

PackageFileReader::PackageFileReader() = default;

bool PackageFileReader::Read(void* destination, std::uint32_t n)
{
    const std::int64_t left = std::int64_t{size_} - std::int64_t{position_};
    if (left < 0) {
        lastCount_ = 0;
        return false;
    }
    const auto wanted = static_cast<std::uint32_t>(std::min<std::int64_t>(n, left));
    auto* out = static_cast<std::uint8_t*>(destination);
    ReadBuffered(out, wanted);
    // A file that ends early (it shrank after the index was checked) delivers fewer bytes: the
    // rest is zeroed and the count says what arrived, so no stale bytes pass for member data.
    const std::uint32_t delivered = std::min(lastCount_, wanted);
    if (delivered < wanted)
        std::memset(out + delivered, 0, wanted - delivered);
    Descramble(out, delivered, key_, position_);
    position_ += delivered;
    lastCount_ = delivered;
    return delivered != 0;
}

std::uint32_t PackageFileReader::Seek(std::int32_t offset, std::int32_t origin)
{
    const std::int64_t ahead = BufferedAhead();
    DropBuffer();
    if (origin < 0 || origin > 2)
        return 0xFFFFFFFFu;
    FileApi& api = GetFileApi();
    switch (origin) {
    case 0:
        position_ = static_cast<std::uint32_t>(offset);
        return api.SeekFile(handle_, static_cast<std::int32_t>(offset_ + static_cast<std::uint32_t>(offset)), 0);
    case 1:
        position_ += static_cast<std::uint32_t>(offset);
        return api.SeekFile(handle_, static_cast<std::int32_t>(offset - ahead), 1);
    default:
        position_ = size_ + static_cast<std::uint32_t>(offset);
        return api.SeekFile(handle_, static_cast<std::int32_t>(offset_ + size_ + static_cast<std::uint32_t>(offset)), 0);
    }
}

std::uint32_t PackageFileReader::GetSize()
{
    return size_;
}

std::uint32_t PackageFileReader::GetPosition()
{
    return position_;
}

std::uint32_t PackageFileReader::GetContentHash()
{
    return contentHash_ != 0 ? contentHash_ : ComputeHash();
}

std::uint32_t PackageFileReader::GetPathHash()
{
    return pathHash_;
}

bool PackageFileReader::OpenFromPackageString(const std::string& path, PackageFileSystem* packageFileSystem)
{
    if (packageFileSystem == nullptr)
        return OpenFromPackage(path.c_str(), nullptr);
    return OpenMember(packageFileSystem->FindEntry(path), *packageFileSystem);
}

bool PackageFileReader::OpenFromPackage(const char* path, PackageFileSystem* packageFileSystem)
{
    if (path == nullptr)
        return false;
    if (packageFileSystem != nullptr)
        return OpenMember(packageFileSystem->FindEntry(path), *packageFileSystem);
    if (!FileReader::Open(path))
        return false;
    offset_ = 0;
    size_ = GetFileApi().FileSize(handle_);
    pathHash_ = HashFilePath(path);
    contentHash_ = 0;
    std::memset(key_, 0, sizeof key_);
    StartAtMember();
    return true;
}

bool PackageFileReader::OpenMember(const PackageEntry* entry, PackageFileSystem& packageFileSystem)
{
    // No fall-back to the disk: a path the archives do not hold is not found.
    if (entry == nullptr)
        return false;
    if (!Open(packageFileSystem.ArchiveFilePath(entry->archive).c_str()))
        return false;
    offset_ = entry->offset;
    size_ = entry->size;
    pathHash_ = entry->pathHash;
    contentHash_ = entry->contentHash;
    std::memcpy(key_, entry->scramblingKey.data(), sizeof key_);
    StartAtMember();
    return true;
}

void PackageFileReader::StartAtMember()
{
    position_ = 0;
    DropBuffer();
    GetFileApi().SeekFile(handle_, static_cast<std::int32_t>(offset_), 0);
}

bool PackageFileReader::OpenEntry(const char* path, PackageFileSystem* packageFileSystem, PackageFileReader& reader)
{
    return reader.OpenFromPackage(path, packageFileSystem);
}

bool ReadScrambledString(std::string& out, PackageFileReader& reader)
{
    out.clear();
    std::uint8_t lengthBytes[4];
    if (!reader.Read(lengthBytes, 4) || reader.LastCount() != 4)
        return false;
    const std::uint32_t length = LoadU32(lengthBytes);
    const std::uint32_t size = reader.GetSize();
    const std::uint32_t position = reader.GetPosition();
    if (position > size || length > size - position)
        return false;
    out.resize(length);
    return reader.Read(out.data(), length);
}

}  // namespace GX4
