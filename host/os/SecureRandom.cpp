#include "host/os/SecureRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::uint64_t SecureRandom64()
{
    std::uint8_t bytes[8];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            // Without the source a guessable value would pass for a secret: nothing may go on.
            std::fprintf(stderr, "vireo: the system's random source failed: %s\n", std::strerror(errno));
            std::abort();
        }
    }
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}
