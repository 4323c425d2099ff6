#include "host/window/XErrors.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace Host {
namespace {

// Past this many the errors go unsaid: one that comes back every frame must not fill the log.
constexpr int kSaidErrors = 16;

std::atomic<int> gSaid{0};

// The request's name as Xlib's error database has it ("X_SetInputFocus"), or its numbers.
std::string RequestName(Display* display, const XErrorEvent& error)
{
    const std::string number = std::to_string(error.request_code);
    char name[128] = {};
    XGetErrorDatabaseText(display, "XRequest", number.c_str(), "", name, sizeof name);
    if (name[0] != '\0')
        return name;
    return "request " + number + "." + std::to_string(error.minor_code);
}

// Xlib calls it on the thread whose request failed, with that display locked: it makes no
// requests of its own (the texts come from Xlib's tables).
int OnXError(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow || error->error_code == BadDrawable)
        return 0;
    const int said = gSaid.fetch_add(1);
    if (said > kSaidErrors)
        return 0;
    if (said == kSaidErrors) {
        std::fputs("vireo: further X errors are not said\n", stderr);
        return 0;
    }
    char text[128] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "vireo: X error %s on %s (resource 0x%lx); the request did nothing and the game goes on\n",
                 text, RequestName(display, *error).c_str(), error->resourceid);
    return 0;
}

}  // namespace

void KeepXErrorsFromEndingTheProgram()
{
    static std::once_flag once;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0)
        return;
    std::call_once(once, [] {
        // SDL puts handlers of its own in place only around single calls and puts back the one
        // it found, so this one stays underneath them. The one it replaces (SDL's, then Xlib's)
        // would end the program.
        XSetErrorHandler(&OnXError);
    });
}

}  // namespace Host
