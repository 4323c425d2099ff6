#include "zan/core/io/CFileIO_Writer.h"

#include "zan/core/io/QueryHandle.h"
#include "zan/core/io/SavingPath.h"

namespace Zan {

CFileIO_Writer::~CFileIO_Writer()
{
    CFileIO_Writer::Close();
}

bool CFileIO_Writer::Open(const char* path)
{
    Close();
    if (path == nullptr || !writer_.Open(SavingPath(path).c_str()))
        return false;
    path_ = path;
    failed_ = false;
    return true;
}

bool CFileIO_Writer::Read(void*, int)
{
    return false;
}

bool CFileIO_Writer::Write(const void* buffer, int count)
{
    if (count < 0) {
        failed_ = true;
        return false;
    }
    const bool written = writer_.Write(buffer, static_cast<std::uint32_t>(count));
    if (!written)
        failed_ = true;
    return written;
}

std::int32_t CFileIO_Writer::Seek(std::int32_t offset, int origin)
{
    return static_cast<std::int32_t>(writer_.Seek(offset, origin));
}

std::int64_t CFileIO_Writer::Tell()
{
    return writer_.GetPosition();
}

void CFileIO_Writer::Close()
{
    if (path_.empty())
        return;
    const bool keep = writer_.IsOpen() && writer_.Flush() && !failed_;
    writer_.Close();
    FinishSaving(path_, keep);
    path_.clear();
}

bool CFileIO_Writer::QueryHandle(const std::type_info& type, void** out)
{
    return QueryInnerHandle(writer_, type, out);
}

bool CFileIO_Writer::Flush()
{
    if (!writer_.IsOpen() || failed_)
        return false;
    if (!writer_.Flush())
        failed_ = true;
    return !failed_;
}

}  // namespace Zan
