/*
 * Drops one user of SDL's video subsystem; SDL counts its init and quit calls.
 */
#include "host/d3d9/VideoSubsystem.h"

#include <SDL2/SDL.h>

namespace Host {

void QuitVideoSubsystem() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

}  // namespace Host
