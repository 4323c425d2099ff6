/*
 * Adapts a package file reader to IFileIO for reading only. Open resolves the path through the
 * published package file system, and Read, Seek, size and handle queries forward to that reader.
 */
#include "zan/core/io/CFileIO_Reader.h"

#include "core/files/PackageFileSystem.h"
#include "zan/core/io/QueryHandle.h"

namespace Zan {

bool CFileIO_Reader::Open(const char* path)
{
    if (path == nullptr)
        return false;
    return reader_.OpenFromPackage(path, GX4::GetPackageFileSystem());
}

bool CFileIO_Reader::Read(void* buffer, int count)
{
    // A zero or negative count is refused before the cast to unsigned, because a negative int
    // would otherwise become a huge count.
    if (count <= 0 || buffer == nullptr)
        return false;
    return reader_.Read(buffer, static_cast<std::uint32_t>(count));
}

bool CFileIO_Reader::Write(const void*, int)
{
    // Always fails: this reader never writes.
    return false;
}

std::int32_t CFileIO_Reader::Seek(std::int32_t offset, int origin)
{
    return static_cast<std::int32_t>(reader_.Seek(offset, origin));
}

void CFileIO_Reader::Close()
{
    reader_.Close();
}

bool CFileIO_Reader::QueryHandle(const std::type_info& type, void** out)
{
    return QueryInnerHandle(reader_, type, out);
}

std::int64_t CFileIO_Reader::GetSize()
{
    return static_cast<std::int64_t>(reader_.GetSize());
}

}  // namespace Zan
