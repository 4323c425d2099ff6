#pragma once

union SDL_Event;

namespace Host {

// SDL_WaitEvent without its one-millisecond poll. Video drivers that cannot block by themselves
// (offscreen, dummy, or no video at all) make SDL poll the queue every millisecond; here the
// waiting thread sleeps until any thread pushes an event, and pumps on its own only every
// 100 ms (every 5 ms while joysticks are attached, whose input arrives through the pump).
// Drivers that do block (x11, wayland) keep SDL's own wait. Call it where SDL_WaitEvent would
// be called: on the thread that pumps events. A null event only waits (the event stays queued).
// Returns 1 with an event, 0 when the event queue is gone.
int WaitForEvent(SDL_Event* event);

}  // namespace Host
