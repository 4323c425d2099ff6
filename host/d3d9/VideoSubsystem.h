#pragma once

#include <cstdint>
#include <memory>
#include <thread>

// The video subsystem (the window library's video part, and the OpenGL library it loads with a
// window) closes only after every thread handed over here has ended. A thread whose owner died on
// it cannot be joined by that owner; it still runs its thread-exit destructors, so it must have
// ended before the libraries whose code they may be are unloaded.
//
// An owner may die on such a thread at any moment the thread holds a reference to it, so the
// thread marks that work with a HandOverScope: joining the handed-over threads first waits for the
// scopes other threads have open, so that an owner dying in one has handed its thread over by then.
//
// Threads: any thread. A call of QuitVideoSubsystem or JoinHandedOverThreads from a handed-over
// thread itself does not wait for that thread (it is joined at the next close, or at exit), nor
// for the caller's own scopes.
namespace Host {

// Takes a thread that ends on its own; it is joined before the video subsystem closes, and
// `keep` (what the thread's owner held of the graphics, so that it is not released on that
// thread) is released after the join, on the joining thread.
void JoinBeforeVideoCloses(std::thread thread, std::shared_ptr<const void> keep = {});

// Open while the calling thread runs work during which the owner of the thread may die and hand
// the thread over. Scopes are short (one cycle of a worker): a join waits for them.
class HandOverScope {
public:
    HandOverScope();
    ~HandOverScope();
    HandOverScope(const HandOverScope&) = delete;
    HandOverScope& operator=(const HandOverScope&) = delete;

private:
    std::uint64_t ticket_;
};

// Joins the threads handed over (except the caller's own), then drops one user of the video
// subsystem.
void QuitVideoSubsystem();

// Waits until the scopes other threads had open at the call have closed, then joins the threads
// handed over (except the caller's own) and releases what they kept. Call it before a window
// that has OpenGL contexts is destroyed: its destruction may unload the OpenGL library.
void JoinHandedOverThreads();

}  // namespace Host
