#pragma once

// X errors the program goes on after. The server answers a request it cannot carry out with an
// error and leaves everything as it was: a window manager destroys its frame around our window
// whenever it lets the window go (the window hidden at the end of a run, a full-screen switch),
// and SDL's event handling may ask about that frame after it went (BadWindow); a request to give
// the window the keyboard while a busy manager has not yet shown it is refused (BadMatch). Xlib's
// own handler prints such an error and calls exit() from inside the event pump, with the game's
// threads still running: the run then aborts instead of going on. A lost connection to the
// server is another matter (an I/O error): Xlib still ends the program then.

namespace Host {

// Once per process, with the X11 video driver running: errors about a window or drawable that is
// gone are dropped (the call that met one simply fails); every other X error is said on standard
// error (the first few of each kind) and the program goes on. Any thread may call it.
void KeepXErrorsFromEndingTheProgram();

}  // namespace Host
