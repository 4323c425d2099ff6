/*
 * Looks up a symbol's next definition through the dynamic linker's RTLD_NEXT.
 */
#include "host/os/NextDefinition.h"

#include <dlfcn.h>

namespace Host {

void* FindNextDefinition(const char* symbol)
{
    return ::dlsym(RTLD_NEXT, symbol);
}

}  // namespace Host
