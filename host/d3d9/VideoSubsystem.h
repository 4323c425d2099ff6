#pragma once

#include <memory>
#include <thread>

// The video subsystem (the window library's video part, and the OpenGL library it loads) closes
// only after every thread handed over here has ended. A thread whose owner died on it cannot be
// joined by that owner; it still runs its thread-exit destructors, some of them code of the
// OpenGL and window libraries, so it must have ended before those libraries are unloaded.
//
// Threads: any thread. A call of QuitVideoSubsystem from a handed-over thread itself does not
// wait for that thread (it is joined at the next close, or at exit).
namespace Host {

// Takes a thread that ends on its own; it is joined before the video subsystem closes, and
// `keep` (what the thread's owner held of the graphics, so that it is not released on that
// thread) is released after the join, on the joining thread.
void JoinBeforeVideoCloses(std::thread thread, std::shared_ptr<const void> keep = {});

// Joins the threads handed over (except the caller's own), then drops one user of the video
// subsystem.
void QuitVideoSubsystem();

// Joins the threads handed over (except the caller's own) and releases what they kept.
void JoinHandedOverThreads();

}  // namespace Host
