#include "host/os/Clipboard.h"

#include "host/text/TextCodec.h"
#include "host/window/WindowThreadCall.h"

#include <SDL.h>

namespace Host {

bool GetClipboardText(std::string& text)
{
    text.clear();
    std::string utf8;
    bool found = false;
    // The clipboard belongs to the video system, which lives on the window's thread.
    RunOnWindowThread([&] {
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || !SDL_HasClipboardText())
            return;
        char* clip = SDL_GetClipboardText();
        if (clip == nullptr)
            return;
        utf8 = clip;
        SDL_free(clip);
        found = true;
    });
    if (!found)
        return false;
    text = Utf8ToCp932(utf8);
    return true;
}

}  // namespace Host
