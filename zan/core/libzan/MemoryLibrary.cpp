#include "zan/core/libzan/MemoryLibrary.h"

#include "zan/core/io/FileIO.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Zan {
namespace {

// Larger files are not taken for libraries (and would not be read at once).
constexpr std::int64_t kLargestLibrary = 256 * 1024 * 1024;

}  // namespace

HMODULE MemoryLoadLibrary(const char* path)
{
    std::unique_ptr<IFileIO> file(OpenFileReader(path));
    if (!file)
        return nullptr;
    const std::int64_t size = file->GetSize();
    if (size <= 0 || size > kLargestLibrary)
        return nullptr;
    std::vector<std::uint8_t> image(static_cast<std::size_t>(size), 0);
    file->Seek(0, 0);
    // A short read leaves zeros, which the loader then refuses.
    file->Read(image.data(), static_cast<int>(size));
    file.reset();
    return Host::LoadLibraryFromImage(image.data(), image.size());
}

FARPROC MemoryGetProcAddress(HMODULE module, const char* name)
{
    return Host::GetProcAddress(module, name);
}

void MemoryFreeLibrary(HMODULE module)
{
    Host::FreeLibrary(module);
}

}  // namespace Zan
