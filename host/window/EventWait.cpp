#include "host/window/EventWait.h"

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace Host {
namespace {

constexpr auto kIdlePumpInterval = std::chrono::milliseconds(100);
constexpr auto kJoystickPumpInterval = std::chrono::milliseconds(5);
// SDL calls event watches just before the event enters the queue: a wake that finds the queue
// still empty looks again this soon.
constexpr auto kInFlightRetry = std::chrono::milliseconds(1);

bool DriverBlocksByItself()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
}

// Counts events pushed by any thread while one thread waits. Lives on the waiting thread's stack
// for one wait; the watch is removed before it goes.
class PushedEvents {
public:
    PushedEvents() { SDL_AddEventWatch(&PushedEvents::Watch, this); }
    ~PushedEvents() { SDL_DelEventWatch(&PushedEvents::Watch, this); }
    PushedEvents(const PushedEvents&) = delete;
    PushedEvents& operator=(const PushedEvents&) = delete;

    std::uint64_t Count()
    {
        std::lock_guard lock(mutex_);
        return count_;
    }

    // True when an event was pushed since count was read; false when the time ran out.
    bool WaitPast(std::uint64_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        return pushed_.wait_for(lock, timeout, [&] { return count_ != count; });
    }

private:
    static int SDLCALL Watch(void* self, SDL_Event* event)
    {
        // Every poll pushes a sentinel that marks its end and never reaches the caller: counting
        // it would wake the waiting thread after each of its own polls.
        if (event->type == SDL_POLLSENTINEL)
            return 0;
        auto* events = static_cast<PushedEvents*>(self);
        {
            std::lock_guard lock(events->mutex_);
            ++events->count_;
        }
        events->pushed_.notify_one();
        return 0;
    }

    std::mutex mutex_;
    std::condition_variable pushed_;
    std::uint64_t count_ = 0;
};

}  // namespace

int WaitForEvent(SDL_Event* event)
{
    if (DriverBlocksByItself())
        return SDL_WaitEvent(event);
    PushedEvents pushed;
    bool wokenByPush = false;
    for (;;) {
        if (!SDL_WasInit(SDL_INIT_EVENTS))
            return 0;
        const std::uint64_t seen = pushed.Count();
        if (SDL_PollEvent(event) == 1)  // pumps first
            return 1;
        const auto timeout = wokenByPush                ? kInFlightRetry
                             : SDL_NumJoysticks() > 0 ? kJoystickPumpInterval
                                                      : kIdlePumpInterval;
        wokenByPush = pushed.WaitPast(seen, timeout);
    }
}

}  // namespace Host
