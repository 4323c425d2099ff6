#include "host/d3d9/VideoSubsystem.h"

#include <SDL2/SDL.h>

#include <mutex>
#include <utility>
#include <vector>

namespace Host {

namespace {

struct HandedOverThread {
    std::thread thread;
    std::shared_ptr<const void> keep;
};

class HandedOverThreads {
public:
    void Add(HandedOverThread entry)
    {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }

    // Joins outside the lock: what is released after a join may close the video subsystem
    // again, which comes back here.
    void JoinAllButCaller()
    {
        std::vector<HandedOverThread> joining;
        {
            std::lock_guard lock(mutex_);
            joining.swap(entries_);
        }
        std::vector<HandedOverThread> kept;
        for (HandedOverThread& entry : joining) {
            if (entry.thread.get_id() == std::this_thread::get_id()) {
                kept.push_back(std::move(entry));
                continue;
            }
            entry.thread.join();
            entry.keep.reset();
        }
        std::lock_guard lock(mutex_);
        for (HandedOverThread& entry : kept) {
            entries_.push_back(std::move(entry));
        }
    }

    // At exit a thread still ending is waited for; a handed-over thread that itself leaves the
    // process is let go.
    ~HandedOverThreads()
    {
        JoinAllButCaller();
        for (HandedOverThread& entry : entries_) {
            entry.thread.detach();
        }
    }

private:
    std::mutex mutex_;
    std::vector<HandedOverThread> entries_;
};

HandedOverThreads& Threads()
{
    static HandedOverThreads threads;
    return threads;
}

}  // namespace

void JoinBeforeVideoCloses(std::thread thread, std::shared_ptr<const void> keep)
{
    if (thread.joinable()) {
        Threads().Add(HandedOverThread{std::move(thread), std::move(keep)});
    }
}

void JoinHandedOverThreads() { Threads().JoinAllButCaller(); }

void QuitVideoSubsystem()
{
    JoinHandedOverThreads();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace Host
