#pragma once

#include "core/files/PackageFileReader.h"

#include <cstdint>
#include <string>

namespace Orrery {

// The package reader as scripts use it: typed little-endian reads of a loose file or an archive
// member. A read that finds fewer bytes than it needs answers 0, 0.0 or false.
class SqFileReader : public GX4::PackageFileReader {
public:
    // A loose file on the disk, never an archive member.
    bool Open(const char* path) override;
    // The path in the archives of the global package file system.
    bool OpenFromPackagePath(const char* path);
    std::int32_t ReadInt();
    float ReadFloat();
    bool ReadBool();
    // A length-prefixed string; empty when it cannot be read whole.
    std::string ReadString();
    // The next text line, ended by any one of the delimiter bytes.
    std::string fgets(const char* delimiters);

private:
    bool ReadExactly(void* destination, std::uint32_t n);
};

}  // namespace Orrery
