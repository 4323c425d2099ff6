/*
 * Loads shared libraries through the dynamic loader behind Win32-style calls. LoadLibraryA turns a
 * script path into a canonical absolute path and accepts it only if it lies strictly inside the
 * current folder and is a regular file. LoadLibraryFromImage writes given bytes to a sealed memory
 * file for dlopen, or falls back to a private temporary file that is removed right after loading.
 * Handles are the loader's own pointers cast to HMODULE, so GetProcAddress and FreeLibrary pass
 * them straight to dlsym and dlclose.
 */
#include "host/win32/Library.h"

#include "host/text/LoosePath.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>

namespace Host {
namespace {

// RTLD_NOW resolves every symbol at load time, so a missing one fails the load rather than a later
// call. RTLD_LOCAL keeps this library's symbols from resolving those of libraries loaded after it.
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;

// The canonical form of path (links followed), or empty when it does not exist.
std::string Canonical(const std::string& path)
{
    // realpath allocates the result when given null, and the unique_ptr frees it.
    std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

bool WriteAll(int fd, const void* bytes, std::size_t size)
{
    const auto* next = static_cast<const char*>(bytes);
    while (size > 0) {
        // Partial writes are continued; an error or a zero-byte write returns false and leaves the
        // file short.
        const ssize_t written = ::write(fd, next, size);
        if (written <= 0)
            return false;
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void* OpenFromMemoryFile(const void* bytes, std::size_t size)
{
    const int fd = ::memfd_create("vireo-plugin", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return nullptr;
    void* module = nullptr;
    if (WriteAll(fd, bytes, size)
        && ::fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) == 0) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        // The loader opens the memory file by its /proc path, since it has no name on disk.
        module = ::dlopen(path.c_str(), kOpenFlags);
    }
    ::close(fd);
    return module;
}

void* OpenFromTemporaryFile(const void* bytes, std::size_t size)
{
    const char* base = ::getenv("TMPDIR");
    // mkdtemp replaces the XXXXXX in place, so the buffer must stay writable.
    std::string folder = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vireo-plugin-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr)  // made 0700
        return nullptr;
    const std::string path = folder + "/plugin.so";
    void* module = nullptr;
    // O_EXCL refuses a file that is already there.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    if (fd >= 0) {
        const bool written = WriteAll(fd, bytes, size);
        // close is checked too, because a delayed write error can surface there; the file is
        // unlinked whether or not loading worked.
        if (::close(fd) == 0 && written)
            module = ::dlopen(path.c_str(), kOpenFlags);
        ::unlink(path.c_str());
    }
    ::rmdir(folder.c_str());
    return module;
}

}  // namespace

HMODULE LoadLibraryA(const char* path)
{
    if (path == nullptr || *path == '\0')
        return nullptr;
    const std::string folder = Canonical(".");
    // A path that cannot be mapped becomes empty and is refused.
    std::string mapped = MapLoosePath(path).value_or(std::string());
    if (mapped.empty())
        return nullptr;
    if (mapped.front() != '/')
        mapped = folder + "/" + mapped;
    const std::string file = Canonical(mapped);
    // Inside the game folder, after every link: always a path with a '/', never a bare name.
    if (folder.empty() || file.empty())
        return nullptr;
    // With folder "/home/g" the prefix is "/home/g/". That rejects "/home/game/x.so", and the size
    // test rejects "/home/g/" itself.
    const std::string inside = folder == "/" ? folder : folder + "/";
    if (file.size() <= inside.size() || file.compare(0, inside.size(), inside) != 0)
        return nullptr;
    // The loader would wait for ever on a FIFO's writer, or read a device without end.
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return nullptr;
    return reinterpret_cast<HMODULE>(::dlopen(file.c_str(), kOpenFlags));
}

FARPROC GetProcAddress(HMODULE module, const char* name)
{
    if (module == nullptr || name == nullptr)
        return nullptr;
    return reinterpret_cast<FARPROC>(::dlsym(reinterpret_cast<void*>(module), name));
}

BOOL FreeLibrary(HMODULE module)
{
    if (module == nullptr)
        return FALSE;
    return ::dlclose(reinterpret_cast<void*>(module)) == 0 ? TRUE : FALSE;
}

HMODULE GetModuleHandleA(const char* name)
{
    if (name != nullptr)
        return nullptr;
    // Opened once on the first call and kept for the life of the process; dlopen(nullptr) names
    // the main program.
    static void* const program = ::dlopen(nullptr, RTLD_NOW);
    return reinterpret_cast<HMODULE>(program);
}

HMODULE LoadLibraryFromImage(const void* bytes, std::size_t size)
{
    if (bytes == nullptr || size == 0)
        return nullptr;
    void* module = OpenFromMemoryFile(bytes, size);
    if (module == nullptr)
        module = OpenFromTemporaryFile(bytes, size);
    return reinterpret_cast<HMODULE>(module);
}

}  // namespace Host
