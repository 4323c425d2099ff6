/*
 * Reads an open package member, or a whole file, into a byte vector, up to the kMaxLoadedFileBytes
 * cap. ReadFileBytes opens the path and passes the reader to ReadMemberBytes, which clears the
 * vector, checks the size, rewinds and lets AppendMemberBytes copy the bytes.
 */
#include "platform/graphics/image/MemberBytes.h"

#include "core/files/PackageFileReader.h"

namespace GX4 {

bool ReadMemberBytes(PackageFileReader& reader, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    const std::uint32_t size = reader.GetSize();
    if (size > kMaxLoadedFileBytes)
        return false;
    reader.Seek(0, 0);
    return AppendMemberBytes(reader, size, bytes);
}

bool ReadFileBytes(const char* path, PackageFileSystem* packageFileSystem, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    PackageFileReader reader;
    return path != nullptr && reader.OpenFromPackage(path, packageFileSystem) && ReadMemberBytes(reader, bytes);
}

bool AppendMemberBytes(PackageFileReader& reader, std::uint32_t n, std::vector<std::uint8_t>& bytes)
{
    if (n == 0)
        return true;
    const std::uint32_t size = reader.GetSize();
    const std::uint32_t position = reader.GetPosition();
    // The position test comes first so that size - position cannot wrap. For a 100-byte member
    // read from position 90, n may be at most 10.
    if (position > size || n > size - position || bytes.size() + n > kMaxLoadedFileBytes)
        return false;
    const std::size_t start = bytes.size();
    bytes.resize(start + n);
    return reader.Read(bytes.data() + start, n) && reader.LastCount() == n;
}

}  // namespace GX4
