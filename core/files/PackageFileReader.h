#pragma once

#include "core/files/FileReader.h"

#include <cstdint>
#include <string>

namespace GX4 {

class PackageFileSystem;
struct PackageEntry;

// Reads one archive member and descrambles it on the fly (byte at member position p XOR
// key[p mod 16]), or, opened without a package file system, a loose file unchanged.
class PackageFileReader : public FileReader {
public:
    PackageFileReader();

    // Reads min(n, bytes left in the member); true when at least one byte was requested inside
    // the member. LastCount() tells how many bytes arrived.
    bool Read(void* destination, std::uint32_t n) override;
    // Moves within the member (origin 0 start, 1 current, 2 end; not clamped). The result is the
    // absolute position in the archive file, not the member position; -1 for another origin.
    std::uint32_t Seek(std::int32_t offset, std::int32_t origin) override;
    std::uint32_t GetSize() override;
    std::uint32_t GetPosition() override;
    // The content hash from the archive index, or ComputeHash() when it holds none.
    virtual std::uint32_t GetContentHash();
    // With a package file system: the member of that path, never a loose file. Without one:
    // the loose file of that path.
    virtual bool OpenFromPackageString(const std::string& path, PackageFileSystem* packageFileSystem);
    virtual bool OpenFromPackage(const char* path, PackageFileSystem* packageFileSystem);
    virtual std::uint32_t GetPathHash();
    // The path hash a reader opened on path through packageFileSystem reports: the archive's
    // key for the path (its folder prefix dropped, case and separators folded), or, without a
    // package file system, the hash of the loose path. 0 for a null or empty path.
    static std::uint32_t PathHashOf(const char* path, const PackageFileSystem* packageFileSystem);

    // Opens path through the process-wide package file system (GetPackageFileSystem), or from the
    // disk when none is published.
    static bool OpenEntry(const char* path, PackageFileSystem* packageFileSystem, PackageFileReader& reader);

private:
    bool OpenMember(const PackageEntry* entry, PackageFileSystem& packageFileSystem);
    void StartAtMember();
    void SetKey(const std::uint8_t* key);

    std::uint32_t offset_ = 0;
    std::uint32_t size_ = 0;
    std::uint32_t pathHash_ = 0;
    std::uint32_t contentHash_ = 0;
    std::uint32_t position_ = 0;
    // The 16-byte key five times over: the 64 bytes from index p mod 16 descramble member
    // positions p to p + 63.
    std::uint8_t keyPeriods_[80] = {};
};

// A u32 length L, then L bytes, both descrambled; the result is that of the read of the L bytes
// (so false for L = 0). False with an empty string when the length cannot be read or L exceeds
// the bytes left in the member, which would otherwise size the string from untrusted data.
bool ReadScrambledString(std::string& out, PackageFileReader& reader);

}  // namespace GX4
