#pragma once

#include "zan/core/io/IFileIO.h"

#include <functional>

namespace Zan {

using FileIOFactory = std::function<IFileIO*(const char* path)>;

// A new reader of path (the caller owns it), or null. The name is resolved first (ResolvedPath:
// '/' for '\', "." and "a/.." folded, "//" made one). With a reader factory installed its answer
// is final, null included; otherwise the library's own disk reader.
IFileIO* OpenFileReader(const char* path);
// The same for writers.
IFileIO* OpenFileWriter(const char* path);

// Replaces both factories with copies; an empty function uninstalls that factory. Start-up only
// (tests put the previous ones back).
void SetFileIOFactories(FileIOFactory reader, FileIOFactory writer);
FileIOFactory& FileReaderFactory();
FileIOFactory& FileWriterFactory();

// Installs the application's factories: readers over the package archives (CFileIO_Reader),
// writers over loose files (CFileIO_Writer).
void InstallApplicationFileIO();

}  // namespace Zan
