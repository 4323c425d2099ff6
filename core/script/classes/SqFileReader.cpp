/*
 * Implements SqFileReader's opens and typed reads on top of PackageFileReader. Every fixed-size
 * read goes through ReadExactly, which treats a short read as a failure, and multi-byte values are
 * decoded as little-endian.
 */
#include "core/script/classes/SqFileReader.h"

#include "core/files/LittleEndian.h"
#include "core/files/PackageFileSystem.h"
#include "core/files/TextLineReader.h"

#include <bit>
#include <cstdint>

namespace Orrery {

bool SqFileReader::Open(const char* path)
{
    return OpenFromPackage(path, nullptr);
}

bool SqFileReader::OpenFromPackagePath(const char* path)
{
    return OpenFromPackage(path, GX4::GetPackageFileSystem());
}

bool SqFileReader::ReadExactly(void* destination, std::uint32_t n)
{
    // A successful Read can still bring fewer bytes; comparing LastCount against n makes a short
    // read near the end of the file fail as well.
    return Read(destination, n) && LastCount() == n;
}

std::int32_t SqFileReader::ReadInt()
{
    std::uint8_t bytes[4] = {};
    if (!ReadExactly(bytes, sizeof bytes))
        return 0;
    return static_cast<std::int32_t>(GX4::LoadU32(bytes));
}

float SqFileReader::ReadFloat()
{
    std::uint8_t bytes[4] = {};
    if (!ReadExactly(bytes, sizeof bytes))
        return 0.0f;
    // The four bytes are reinterpreted as a float bit pattern, not converted from an integer.
    return std::bit_cast<float>(GX4::LoadU32(bytes));
}

bool SqFileReader::ReadBool()
{
    std::uint8_t byte = 0;
    if (!ReadExactly(&byte, 1))
        return false;
    return byte != 0;
}

std::string SqFileReader::ReadString()
{
    std::string text;
    GX4::ReadScrambledString(text, *this);
    return text;
}

std::string SqFileReader::fgets(const char* delimiters)
{
    return GX4::ReadTextLine(*this, delimiters);
}

}  // namespace Orrery
