#pragma once

// Handing a device's OpenGL context between threads. The thread that presents frame after frame
// keeps the context (see GlRenderer.h); a thread that is about to wait for another thread that
// may draw with the device (a command run on the window's thread) lets go of it first.

class IDirect3DDevice9;

namespace Host {

// Any thread: the calling thread lets go of the device's context if it holds it.
void LetGoOfRenderingContext(IDirect3DDevice9* device);

}  // namespace Host
