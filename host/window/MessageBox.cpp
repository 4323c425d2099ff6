/*
 * Win32 MessageBoxA over SDL. The text and caption go from code page 932 to UTF-8 and are always
 * written to standard error. An SDL message box is then shown unless the video driver is headless.
 */
#include "host/window/MessageBox.h"

#include "host/text/TextCodec.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Drivers that have no screen to show a box on; a box there would try other displays or fail.
bool HeadlessVideo()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    // Before video is initialised there is no current driver, so the requested one in
    // SDL_VIDEODRIVER decides.
    if (driver == nullptr)
        driver = SDL_getenv("SDL_VIDEODRIVER");
    return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

}  // namespace

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type)
{
    const std::string textUtf8 = Host::Cp932ToUtf8(text != nullptr ? text : "");
    const std::string captionUtf8 = Host::Cp932ToUtf8(caption != nullptr ? caption : "");
    std::fprintf(stderr, "%s: %s\n", captionUtf8.c_str(), textUtf8.c_str());
    std::fflush(stderr);
    if (HeadlessVideo())
        return IDOK;
    // Only MB_ICONERROR picks the error box; every other type shows an information box.
    const Uint32 flags = (type & MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    SDL_ShowSimpleMessageBox(flags, captionUtf8.c_str(), textUtf8.c_str(),
                             reinterpret_cast<SDL_Window*>(owner));
    // The box's own result is ignored.
    return IDOK;
}
