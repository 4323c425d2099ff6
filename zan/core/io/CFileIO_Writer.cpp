/*
 * Adapts a whole-file buffer to IFileIO for writing only. Bytes gather in the buffer, Finish
 * answers whether Close wrote them out, and Read always fails.
 */
#include "zan/core/io/CFileIO_Writer.h"

#include "zan/core/io/QueryHandle.h"

namespace Zan {

CFileIO_Writer::~CFileIO_Writer()
{
    // The qualified call runs this class's own Close, not an override, while the object is being
    // destroyed.
    CFileIO_Writer::Close();
}

bool CFileIO_Writer::Open(const char* path)
{
    return file_.Open(path);
}

bool CFileIO_Writer::Read(void*, int)
{
    return false;
}

bool CFileIO_Writer::Write(const void* buffer, int count)
{
    // A negative count marks the buffer failed, so a later Flush answers false and the cast to
    // size_t never sees the value.
    if (count < 0) {
        file_.Fail();
        return false;
    }
    return file_.Write(buffer, static_cast<std::size_t>(count));
}

std::int32_t CFileIO_Writer::Seek(std::int32_t offset, int origin)
{
    // A refused move leaves the position, which is what is answered.
    file_.Seek(offset, origin);
    return static_cast<std::int32_t>(file_.Tell());
}

std::int64_t CFileIO_Writer::Tell()
{
    return file_.Tell();
}

void CFileIO_Writer::Close()
{
    file_.Close();
}

bool CFileIO_Writer::Finish()
{
    return file_.Close();
}

bool CFileIO_Writer::QueryHandle(const std::type_info& type, void** out)
{
    return QueryInnerHandle(file_, type, out);
}

bool CFileIO_Writer::Flush()
{
    // Writes nothing; it only reports whether the file is open and no write has failed.
    return file_.IsOpen() && !file_.Failed();
}

}  // namespace Zan
