#include "host/ime/InputContext.h"

#include "host/ime/ImmApi.h"

#include <SDL.h>

#include <memory>
#include <vector>

namespace Host {

void InputContext::SetOpen(bool open)
{
    std::lock_guard lock(mutex_);
    open_ = open;
    if (!open)
        composition_.clear();
}

bool InputContext::IsOpen() const
{
    std::lock_guard lock(mutex_);
    return open_;
}

void InputContext::SetComposition(std::string cp932)
{
    std::lock_guard lock(mutex_);
    composition_ = std::move(cp932);
}

void InputContext::SetResult(std::string cp932)
{
    std::lock_guard lock(mutex_);
    result_ = std::move(cp932);
}

bool InputContext::IsComposing() const
{
    std::lock_guard lock(mutex_);
    return !composition_.empty();
}

std::string InputContext::CompositionString(DWORD index) const
{
    std::lock_guard lock(mutex_);
    switch (index) {
    case GCS_COMPSTR:
        return composition_;
    case GCS_COMPATTR:
        return std::string(composition_.size(), '\0');
    case GCS_RESULTSTR:
        return result_;
    default:
        return {};  // no reading strings from SDL
    }
}

InputContext& InputContextOf(HWND window)
{
    // The window carries its context: one made at the address of a destroyed window must not
    // inherit that window's open status or composition (SDL's window ids restart with the video
    // subsystem, so they cannot tell the two apart either).
    static std::mutex mutex;
    static std::vector<std::unique_ptr<InputContext>> contexts;
    SDL_Window* sdlWindow = reinterpret_cast<SDL_Window*>(window);
    std::lock_guard lock(mutex);
    if (auto* context = static_cast<InputContext*>(SDL_GetWindowData(sdlWindow, "vireo.ime"))) {
        return *context;
    }
    contexts.push_back(std::make_unique<InputContext>());
    SDL_SetWindowData(sdlWindow, "vireo.ime", contexts.back().get());
    return *contexts.back();
}

}  // namespace Host
