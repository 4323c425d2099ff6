#pragma once

#include <functional>

union SDL_Event;

namespace Host {

// Runs fn on the thread that owns the main window (the thread that pumps its events) and waits
// until it has run: the stand-in for a message sent to the window. Called on that thread, or
// before a pump has registered itself, it runs fn at once.
void RunOnWindowThread(const std::function<void()>& fn);

// The pump calls this once when it starts pumping on its thread, and with false when it stops
// (pending calls then run on the caller's thread).
void SetWindowThreadPumping(bool pumping);

// The pump hands every event to this first; true when the event was a window-thread call, which
// has then been run.
bool DispatchWindowThreadCall(const SDL_Event& event);

}  // namespace Host
