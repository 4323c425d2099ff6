#include "host/window/WindowPlace.h"

#include "host/window/WindowThreadCall.h"

#include <SDL.h>

namespace Host {
namespace {

SDL_Window* AsSdl(HWND window) { return reinterpret_cast<SDL_Window*>(window); }

}  // namespace

std::optional<ClientPlace> GetClientPlace(HWND window)
{
    if (window == nullptr)
        return std::nullopt;
    ClientPlace place;
    RunOnWindowThread([&] {
        SDL_GetWindowPosition(AsSdl(window), &place.x, &place.y);
        SDL_GetWindowSize(AsSdl(window), &place.width, &place.height);
    });
    return place;
}

void PutClientAt(HWND window, const ClientPlace& place)
{
    if (window == nullptr || place.width <= 0 || place.height <= 0)
        return;
    RunOnWindowThread([&] {
        SDL_SetWindowSize(AsSdl(window), place.width, place.height);
        SDL_SetWindowPosition(AsSdl(window), place.x, place.y);
    });
}

void ResizeClientInPlace(HWND window, int width, int height)
{
    if (window == nullptr || width <= 0 || height <= 0)
        return;
    RunOnWindowThread([&] { SDL_SetWindowSize(AsSdl(window), width, height); });
}

}  // namespace Host
