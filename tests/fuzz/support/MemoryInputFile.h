#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// For readers that take only a path: each run's input goes into one anonymous memory file of the
// process, opened by its /proc/self/fd path. Nothing lands in the temp folder, however the run
// ends (a crash or a timeout ends the process without any clean-up). The fuzzing thread only.
inline const std::string& MemoryInputFile(const std::uint8_t* data, std::size_t size)
{
    static const int fd = ::memfd_create("fuzz-input", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    bool written = fd >= 0 && ::ftruncate(fd, 0) == 0;
    for (std::size_t at = 0; written && at < size;) {
        const ssize_t count = ::pwrite(fd, data + at, size - at, static_cast<off_t>(at));
        written = count > 0;
        at += written ? static_cast<std::size_t>(count) : 0;
    }
    if (!written) {
        std::perror("fuzz input memory file");
        std::abort();
    }
    return path;
}
