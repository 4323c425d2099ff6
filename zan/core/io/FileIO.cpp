#include "zan/core/io/FileIO.h"

#include "zan/core/io/CFileIO_Reader.h"
#include "zan/core/io/CFileIO_Writer.h"
#include "zan/core/io/FileIO_DefaultReader.h"
#include "zan/core/io/FileIO_DefaultWriter.h"

#include <memory>

namespace Zan {
namespace {

template <class FileIO>
IFileIO* OpenNew(const char* path)
{
    auto file = std::make_unique<FileIO>();
    if (!file->Open(path))
        return nullptr;
    return file.release();
}

}  // namespace

FileIOFactory& FileReaderFactory()
{
    static FileIOFactory factory;
    return factory;
}

FileIOFactory& FileWriterFactory()
{
    static FileIOFactory factory;
    return factory;
}

IFileIO* OpenFileReader(const char* path)
{
    if (FileIOFactory& factory = FileReaderFactory())
        return factory(path);
    return OpenNew<FileIO_DefaultReader>(path);
}

IFileIO* OpenFileWriter(const char* path)
{
    if (FileIOFactory& factory = FileWriterFactory())
        return factory(path);
    return OpenNew<FileIO_DefaultWriter>(path);
}

void SetFileIOFactories(FileIOFactory reader, FileIOFactory writer)
{
    FileReaderFactory() = nullptr;
    FileWriterFactory() = nullptr;
    FileReaderFactory() = std::move(reader);
    FileWriterFactory() = std::move(writer);
}

void InstallApplicationFileIO()
{
    SetFileIOFactories(&OpenNew<CFileIO_Reader>, &OpenNew<CFileIO_Writer>);
}

}  // namespace Zan
