#pragma once

#include "core/files/PackageFileReader.h"
#include "zan/core/io/IFileIO.h"

namespace Zan {

// The application's reader: an archive member when the package archives are open (never a loose
// file then), else the loose file.
class CFileIO_Reader : public IFileIO {
public:
    bool Open(const char* path) override;
    bool Read(void* buffer, int count) override;
    bool Write(const void* buffer, int count) override;
    // The result is the position in the underlying file (for a member, within the archive).
    std::int32_t Seek(std::int32_t offset, int origin) override;
    void Close() override;
    bool QueryHandle(const std::type_info& type, void** out) override;
    std::int64_t GetSize() override;
    bool Flush() override { return false; }
    std::int64_t Tell() override { return reader_.GetPosition(); }

private:
    GX4::PackageFileReader reader_;
};

}  // namespace Zan
