#include "zan/core/io/FileIO_DefaultWriter.h"

#include "zan/core/io/QueryHandle.h"
#include "zan/core/io/SavingPath.h"

namespace Zan {

FileIO_DefaultWriter::~FileIO_DefaultWriter()
{
    FileIO_DefaultWriter::Close();
}

bool FileIO_DefaultWriter::Open(const char* path)
{
    Close();
    if (path == nullptr)
        return false;
    handle_ = file_handle(SavingPath(path).c_str(), Host::GENERIC_WRITE, 0, Host::CREATE_ALWAYS,
                          Host::FILE_ATTRIBUTE_NORMAL);
    if (!handle_.is_valid()) {
        handle_ = file_handle();
        return false;
    }
    path_ = path;
    failed_ = false;
    return true;
}

bool FileIO_DefaultWriter::Read(void*, int)
{
    return false;
}

bool FileIO_DefaultWriter::Write(const void* buffer, int count)
{
    if (count == 0)
        return false;
    if (count < 0 || buffer == nullptr) {
        failed_ = true;
        return false;
    }
    const bool written = handle_.Write(buffer, static_cast<DWORD>(count)) == static_cast<DWORD>(count);
    if (!written)
        failed_ = true;
    return written;
}

std::int32_t FileIO_DefaultWriter::Seek(std::int32_t offset, int origin)
{
    return static_cast<std::int32_t>(handle_.Seek(offset, 0, static_cast<DWORD>(origin)));
}

void FileIO_DefaultWriter::Close()
{
    if (path_.empty())
        return;
    const bool keep = handle_.is_valid() && !failed_;
    handle_ = file_handle();
    FinishSaving(path_, keep);
    path_.clear();
}

bool FileIO_DefaultWriter::QueryHandle(const std::type_info& type, void** out)
{
    return QueryInnerHandle(handle_, type, out);
}

std::int64_t FileIO_DefaultWriter::GetSize()
{
    return handle_.GetSize();
}

bool FileIO_DefaultWriter::Flush()
{
    return handle_.is_valid() && !failed_;
}

}  // namespace Zan
