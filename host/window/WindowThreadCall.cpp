#include "host/window/WindowThreadCall.h"

#include <SDL.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace Host {
namespace {

struct PendingCall {
    const std::function<void()>* fn = nullptr;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
};

// Guards the pumping state together with the queueing of calls, so that a call is either
// queued before the pump stops (and then run by its final drain) or run by its caller.
std::mutex gStateMutex;
bool gPumping = false;
std::thread::id gPumpThread{};
Uint32 gEventType = static_cast<Uint32>(-1);
std::once_flag gRegisterOnce;

Uint32 CallEventType()
{
    std::call_once(gRegisterOnce, [] { gEventType = SDL_RegisterEvents(1); });
    return gEventType;
}

void Finish(PendingCall& call)
{
    std::lock_guard lock(call.mutex);
    call.finished = true;
    call.done.notify_all();
}

}  // namespace

void SetWindowThreadPumping(bool pumping)
{
    CallEventType();
    {
        std::lock_guard lock(gStateMutex);
        gPumpThread = std::this_thread::get_id();
        gPumping = pumping;
    }
    if (!pumping) {
        // Nobody will pump these any more: run them here so their callers stop waiting.
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, gEventType, gEventType) == 1)
            DispatchWindowThreadCall(event);
    }
}

void RunOnWindowThread(const std::function<void()>& fn)
{
    PendingCall call;
    call.fn = &fn;
    bool queued = false;
    {
        std::lock_guard lock(gStateMutex);
        if (gPumping && gPumpThread != std::this_thread::get_id()) {
            SDL_Event event{};
            event.type = CallEventType();
            event.user.data1 = &call;
            queued = SDL_PushEvent(&event) == 1;
        }
    }
    if (!queued) {
        // No pump (or this is its thread, or the queue is gone): run here rather than never.
        fn();
        return;
    }
    std::unique_lock lock(call.mutex);
    call.done.wait(lock, [&] { return call.finished; });
}

bool DispatchWindowThreadCall(const SDL_Event& event)
{
    if (gEventType == static_cast<Uint32>(-1) || event.type != gEventType)
        return false;
    auto* call = static_cast<PendingCall*>(event.user.data1);
    try {
        (*call->fn)();
    } catch (...) {
        // The caller waits for completion, not for success.
    }
    Finish(*call);
    return true;
}

}  // namespace Host
