/*
 * Adapts WholeFileBuffer to IFileIO: writes and seeks go to the buffer, and the file is replaced
 * only when the buffer closes with no failed write.
 */
#include "zan/core/io/FileIO_DefaultWriter.h"

#include "zan/core/io/QueryHandle.h"

namespace Zan {

FileIO_DefaultWriter::~FileIO_DefaultWriter()
{
    // A writer that was never closed still saves here, but the result is lost, so callers who need
    // it call Finish first.
    FileIO_DefaultWriter::Close();
}

bool FileIO_DefaultWriter::Open(const char* path)
{
    return file_.Open(path);
}

bool FileIO_DefaultWriter::Read(void*, int)
{
    return false;
}

bool FileIO_DefaultWriter::Write(const void* buffer, int count)
{
    // A zero count is refused without marking failure, while a negative count or a null buffer
    // spoils the whole save.
    if (count == 0)
        return false;
    if (count < 0 || buffer == nullptr) {
        file_.Fail();
        return false;
    }
    return file_.Write(buffer, static_cast<std::size_t>(count));
}

std::int32_t FileIO_DefaultWriter::Seek(std::int32_t offset, int origin)
{
    return static_cast<std::int32_t>(file_.Seek(offset, origin));
}

void FileIO_DefaultWriter::Close()
{
    file_.Close();
}

bool FileIO_DefaultWriter::Finish()
{
    return file_.Close();
}

bool FileIO_DefaultWriter::QueryHandle(const std::type_info& type, void** out)
{
    return QueryInnerHandle(file_, type, out);
}

std::int64_t FileIO_DefaultWriter::GetSize()
{
    return file_.Size();
}

bool FileIO_DefaultWriter::Flush()
{
    return file_.IsOpen() && !file_.Failed();
}

}  // namespace Zan
