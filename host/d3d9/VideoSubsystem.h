#pragma once

// The video subsystem (the window library's video part, and the OpenGL library it loads with a
// window): each user opens it and closes it once. Threads: any thread.
namespace Host {

// Drops one user of the video subsystem.
void QuitVideoSubsystem();

}  // namespace Host
