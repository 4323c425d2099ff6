/*
 * Holds the single process-wide settings instance, which Reset restores to its defaults.
 */
#include "effect/runtime/Environment.h"

namespace pfx {

Environment& Environment::Get()
{
    static Environment environment;
    return environment;
}

void Environment::Reset() { *this = Environment{}; }

}  // namespace pfx
