#include "core/files/FileApi.h"

#include "host/text/LoosePath.h"

#include <cstdio>

namespace GX4 {
namespace {

constexpr FileHandle kInvalidHandle = -1;

// Like the system calls they stand for, the defaults fail on the invalid handle instead of
// touching it.
std::FILE* StreamOf(FileHandle handle)
{
    return handle == kInvalidHandle ? nullptr : reinterpret_cast<std::FILE*>(handle);
}

// Only regular files: a folder opens as a stream but is no file to read, opening a pipe blocks
// until a writer comes, and a device has no end.
FileHandle OpenRegularFile(const Host::LooseFile& file)
{
    if (!file.regularFile)
        return kInvalidHandle;
    std::FILE* stream = std::fopen(file.path.c_str(), "rb");
    if (stream == nullptr)
        return kInvalidHandle;
    // The reader buffers by itself; a second buffer would only copy.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    return reinterpret_cast<FileHandle>(stream);
}

FileApi MakeDefaultFileApi()
{
    FileApi api;
    api.InvalidHandle = [] { return kInvalidHandle; };
    api.IsValidHandle = [](FileHandle handle) { return handle != kInvalidHandle; };
    api.OpenRead = [](const char* path) { return OpenRegularFile(Host::FindLooseFile(path)); };
    api.OpenSystemRead = [](const char* systemPath) {
        return systemPath != nullptr ? OpenRegularFile(Host::FindSystemFile(systemPath)) : kInvalidHandle;
    };
    api.CloseFile = [](FileHandle handle) {
        if (std::FILE* stream = StreamOf(handle))
            std::fclose(stream);
    };
    api.ReadBytes = [](FileHandle handle, void* buffer, std::uint32_t count, std::uint32_t* bytesRead) {
        std::FILE* stream = StreamOf(handle);
        if (bytesRead != nullptr)
            *bytesRead = 0;
        if (stream == nullptr || buffer == nullptr)
            return false;
        const std::size_t n = std::fread(buffer, 1, count, stream);
        if (bytesRead != nullptr)
            *bytesRead = static_cast<std::uint32_t>(n);
        const bool failed = std::ferror(stream) != 0;
        std::clearerr(stream);
        return !failed;
    };
    api.SeekFile = [](FileHandle handle, std::int32_t offset, std::int32_t origin) -> std::uint32_t {
        int whence;
        switch (origin) {
        case 0: whence = SEEK_SET; break;
        case 1: whence = SEEK_CUR; break;
        case 2: whence = SEEK_END; break;
        default: return 0;
        }
        std::FILE* stream = StreamOf(handle);
        if (stream == nullptr || std::fseek(stream, offset, whence) != 0)
            return 0xFFFFFFFFu;
        return static_cast<std::uint32_t>(std::ftell(stream));
    };
    api.FileSize = [](FileHandle handle) -> std::uint32_t {
        std::FILE* stream = StreamOf(handle);
        if (stream == nullptr)
            return 0xFFFFFFFFu;
        const long here = std::ftell(stream);
        if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0)
            return 0xFFFFFFFFu;
        const long size = std::ftell(stream);
        std::fseek(stream, here, SEEK_SET);
        return static_cast<std::uint32_t>(size);
    };
    api.TellFile = [](FileHandle handle) {
        std::FILE* stream = StreamOf(handle);
        return stream != nullptr ? static_cast<std::uint32_t>(std::ftell(stream)) : 0xFFFFFFFFu;
    };
    return api;
}

}  // namespace

FileApi& GetFileApi()
{
    static FileApi api = MakeDefaultFileApi();
    return api;
}

}  // namespace GX4
