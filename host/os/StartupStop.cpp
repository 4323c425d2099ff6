/*
 * Stops the process with SIGSTOP when VIREO_STOP_AT names the given point.
 */
#include "host/os/StartupStop.h"

#include <signal.h>

#include <cstdlib>
#include <cstring>

namespace Host {

void StartupStop(const char* point)
{
    const char* wanted = std::getenv("VIREO_STOP_AT");
    // The match must be exact, and a null point never stops.
    if (wanted != nullptr && point != nullptr && std::strcmp(wanted, point) == 0)
        ::raise(SIGSTOP);
}

}  // namespace Host
