/*
 * Hands out IFileIO readers and writers. Each open goes to the installed factory when there is
 * one, and otherwise to OpenNew with the library's disk reader or writer. The two factories live
 * in function-local statics. SetFileIOFactories replaces them, and InstallApplicationFileIO fills
 * them with OpenNew over the application's stream types.
 */
#include "zan/core/io/FileIO.h"

#include "zan/core/io/CFileIO_Reader.h"
#include "zan/core/io/CFileIO_Writer.h"
#include "zan/core/io/DocumentPath.h"
#include "zan/core/io/FileIO_DefaultReader.h"
#include "zan/core/io/FileIO_DefaultWriter.h"

#include <memory>
#include <string>

namespace Zan {
namespace {

template <class FileIO>
IFileIO* OpenNew(const char* path)
{
    // Held in a unique_ptr so that a failed Open destroys the object; release then passes
    // ownership to the caller.
    auto file = std::make_unique<FileIO>();
    if (!file->Open(path))
        return nullptr;
    return file.release();
}

}  // namespace

FileIOFactory& FileReaderFactory()
{
    // Constructed empty on first call; an empty std::function tests false, so opens fall back to
    // the defaults.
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
    if (path == nullptr)
        return nullptr;
    // The name is opened as it is keyed (FileKey), so that every spelling a load takes for one
    // file ("./a", "a//b", "a/x/../b") opens that file.
    const std::string resolved = ResolvedPath(path);
    if (FileIOFactory& factory = FileReaderFactory())
        return factory(resolved.c_str());
    return OpenNew<FileIO_DefaultReader>(resolved.c_str());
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
