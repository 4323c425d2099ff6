#include "core/files/PackageFileReader.h"

#include "core/files/LittleEndian.h"
#include "core/files/PackageFileSystem.h"
#include "core/files/PathHash.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace GX4 {
namespace {

// Four key periods are XORed as one 64-byte value. The compiler splits it into the widest
// registers the processor has (a copy of the function is made for each width and picked when the
// program loads); 64-bit lanes keep the XOR to one instruction per register even where byte
// lanes of that width are missing.
using KeyBlock = std::uint64_t __attribute__((vector_size(64)));

// The copy is picked by a resolver that the dynamic loader calls while it relocates the program,
// before the thread sanitizer's runtime is set up; that sanitizer instruments the resolver too,
// and its call into the runtime crashes the program at start-up. Its build keeps one copy.
#if defined(__SANITIZE_THREAD__)
#define VIREO_WIDEST_REGISTER_COPIES
#else
#define VIREO_WIDEST_REGISTER_COPIES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif

// out[i] = in[i] XOR the key byte of member position p + i, for n bytes; out may be in (in
// place) or a block that does not overlap it. keyPeriods holds the key five times over, so the
// key from any position is read as it stands.
VIREO_WIDEST_REGISTER_COPIES
void Descramble(std::uint8_t* out, const std::uint8_t* in, std::uint32_t n, const std::uint8_t (&keyPeriods)[80],
                std::uint32_t position)
{
    constexpr std::uint32_t kBlock = sizeof(KeyBlock);
    if (n < kBlock) {
        const std::uint8_t* key = keyPeriods + (position & 15);
        for (std::uint32_t i = 0; i < n; ++i)
            out[i] = in[i] ^ key[i & 15];
        return;
    }
    // The blocks in between are stored on 64-byte boundaries of out: a store across two cache
    // lines costs two, which made the pass over a chunk just read into the caller's buffer half
    // again as slow. The first and last 64 bytes are taken as whole blocks that may overlap
    // those; both are read before anything is stored (out may be in) and stored last, and where
    // they overlap they hold the same values.
    KeyBlock first, last, firstPeriods, lastPeriods, periods;
    std::memcpy(&first, in, kBlock);
    std::memcpy(&last, in + n - kBlock, kBlock);
    std::memcpy(&firstPeriods, keyPeriods + (position & 15), kBlock);
    std::memcpy(&lastPeriods, keyPeriods + ((position + n - kBlock) & 15), kBlock);
    first ^= firstPeriods;
    last ^= lastPeriods;
    const auto misalignment = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(out) & (kBlock - 1));
    std::uint32_t i = (kBlock - misalignment) & (kBlock - 1);
    std::memcpy(&periods, keyPeriods + ((position + i) & 15), kBlock);
    for (; n - i >= 2 * kBlock; i += 2 * kBlock) {
        KeyBlock a, b;
        std::memcpy(&a, in + i, kBlock);
        std::memcpy(&b, in + i + kBlock, kBlock);
        a ^= periods;
        b ^= periods;
        std::memcpy(out + i, &a, kBlock);
        std::memcpy(out + i + kBlock, &b, kBlock);
    }
    if (n - i >= kBlock) {
        KeyBlock a;
        std::memcpy(&a, in + i, kBlock);
        a ^= periods;
        std::memcpy(out + i, &a, kBlock);
    }
    std::memcpy(out, &first, kBlock);
    std::memcpy(out + n - kBlock, &last, kBlock);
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
    // Bytes already buffered are descrambled on their way out, in one pass.
    if (const std::uint8_t* buffered = TakeBuffered(wanted)) {
        Descramble(out, buffered, wanted, keyPeriods_, position_);
        position_ += wanted;
        return wanted != 0;
    }
    ReadBuffered(out, wanted);
    // A file that ends early (it shrank after the index was checked) delivers fewer bytes: the
    // rest is zeroed and the count says what arrived, so no stale bytes pass for member data.
    const std::uint32_t delivered = std::min(lastCount_, wanted);
    if (delivered < wanted)
        std::memset(out + delivered, 0, wanted - delivered);
    Descramble(out, out, delivered, keyPeriods_, position_);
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

std::uint32_t PackageFileReader::PathHashOf(const char* path, const PackageFileSystem* packageFileSystem)
{
    if (path == nullptr)
        return 0;
    return packageFileSystem != nullptr ? packageFileSystem->PathKey(path) : HashFilePath(path);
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
    pathHash_ = PathHashOf(path, nullptr);
    contentHash_ = 0;
    const std::uint8_t noKey[16] = {};
    SetKey(noKey);
    StartAtMember();
    return true;
}

bool PackageFileReader::OpenMember(const PackageEntry* entry, PackageFileSystem& packageFileSystem)
{
    // No fall-back to the disk: a path the archives do not hold is not found.
    if (entry == nullptr)
        return false;
    if (!OpenSystemPath(packageFileSystem.ArchiveFilePath(entry->archive)))
        return false;
    offset_ = entry->offset;
    size_ = entry->size;
    // The member's hash is the key it was found under.
    pathHash_ = entry->pathHash;
    contentHash_ = entry->contentHash;
    SetKey(entry->scramblingKey.data());
    StartAtMember();
    return true;
}

void PackageFileReader::StartAtMember()
{
    position_ = 0;
    DropBuffer();
    GetFileApi().SeekFile(handle_, static_cast<std::int32_t>(offset_), 0);
}

void PackageFileReader::SetKey(const std::uint8_t* key)
{
    for (std::uint32_t i = 0; i < sizeof keyPeriods_; i += 16)
        std::memcpy(keyPeriods_ + i, key, 16);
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
