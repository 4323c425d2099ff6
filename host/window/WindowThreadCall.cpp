#include "host/window/WindowThreadCall.h"

#include <SDL.h>

#include <atomic>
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

std::atomic<bool> gPumping{false};
std::atomic<std::thread::id> gPumpThread{};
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
    gPumpThread = std::this_thread::get_id();
    gPumping = pumping;
    if (!pumping) {
        // Nobody will pump these any more: run them here so their callers stop waiting.
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, gEventType, gEventType) == 1)
            DispatchWindowThreadCall(event);
    }
}

void RunOnWindowThread(const std::function<void()>& fn)
{
    if (!gPumping || gPumpThread.load() == std::this_thread::get_id()) {
        fn();
        return;
    }
    PendingCall call;
    call.fn = &fn;
    SDL_Event event{};
    event.type = CallEventType();
    event.user.data1 = &call;
    if (SDL_PushEvent(&event) != 1) {
        fn();  // the queue is gone (shutting down): run here rather than never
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
