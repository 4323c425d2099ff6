/*
 * Reads a disk file through a file_handle opened for reading, while other openers may still read
 * and write it; reads, seeks and size all go to that handle, and Write always refuses.
 */
#include "zan/core/io/FileIO_DefaultReader.h"

#include "zan/core/io/QueryHandle.h"

namespace Zan {

bool FileIO_DefaultReader::Open(const char* path)
{
    handle_ = file_handle(path, Host::GENERIC_READ, Host::FILE_SHARE_READ | Host::FILE_SHARE_WRITE,
                          Host::OPEN_EXISTING, Host::FILE_ATTRIBUTE_NORMAL);
    return handle_.is_valid();
}

bool FileIO_DefaultReader::Read(void* buffer, int count)
{
    if (count <= 0 || buffer == nullptr)
        return false;
    // The handle answers 0 bytes at the end or on failure, so any positive count, short or not, is
    // success.
    return handle_.Read(buffer, static_cast<DWORD>(count)) > 0;
}

bool FileIO_DefaultReader::Write(const void*, int)
{
    return false;
}

std::int32_t FileIO_DefaultReader::Seek(std::int32_t offset, int origin)
{
    // The high half is 0, so only a 32-bit offset moves; origins 0, 1 and 2 match the FILE_BEGIN,
    // FILE_CURRENT and FILE_END methods.
    return static_cast<std::int32_t>(handle_.Seek(offset, 0, static_cast<DWORD>(origin)));
}

void FileIO_DefaultReader::Close()
{
    handle_ = file_handle();
}

bool FileIO_DefaultReader::QueryHandle(const std::type_info& type, void** out)
{
    return QueryInnerHandle(handle_, type, out);
}

std::int64_t FileIO_DefaultReader::GetSize()
{
    return handle_.GetSize();
}

}  // namespace Zan
