#include "host/window/GoneWindowErrors.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace Host {
namespace {

using XErrorHandlerFunction = int (*)(Display*, XErrorEvent*);

std::atomic<XErrorHandlerFunction> gPreviousHandler{nullptr};

// Xlib calls it on the thread whose request failed, with that display locked: it makes no
// requests of its own.
int OnXError(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow || error->error_code == BadDrawable)
        return 0;
    const XErrorHandlerFunction previous = gPreviousHandler.load();
    return previous != nullptr ? previous(display, error) : 0;
}

}  // namespace

void DropGoneWindowErrors()
{
    static std::once_flag once;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0)
        return;
    std::call_once(once, [] {
        // SDL puts handlers of its own in place only around single calls and puts back the one
        // it found, so this one stays underneath them.
        gPreviousHandler = XSetErrorHandler(&OnXError);
    });
}

}  // namespace Host
