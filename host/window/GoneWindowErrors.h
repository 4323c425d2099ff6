#pragma once

// X errors about windows that no longer exist. A window manager destroys its frame around our
// window whenever it lets the window go (the window hidden at the end of a run, a full-screen
// switch); SDL's event handling asks the server about that frame, and an answer that arrives after
// the frame went is a BadWindow error. Xlib's own handler prints it and calls exit() from inside
// the event pump, with the game's threads still running: the run then aborts instead of ending.

namespace Host {

// Once per process, with the X11 video driver running: errors about a window or drawable that is
// gone are dropped (the call that met one simply fails); every other X error goes to the handler
// that was in place before. Any thread may call it.
void DropGoneWindowErrors();

}  // namespace Host
