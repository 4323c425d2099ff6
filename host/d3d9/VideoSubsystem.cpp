#include "host/d3d9/VideoSubsystem.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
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

// The hand-over scopes open now, by ticket (tickets grow, so a wait need only look at older ones).
class OpenScopes {
public:
    std::uint64_t Open()
    {
        std::lock_guard lock(mutex_);
        const std::uint64_t ticket = next_++;
        open_.insert(ticket);
        Mine().push_back(ticket);
        return ticket;
    }

    void Close(std::uint64_t ticket)
    {
        std::vector<std::uint64_t>& mine = Mine();
        mine.erase(std::find(mine.begin(), mine.end(), ticket));
        {
            std::lock_guard lock(mutex_);
            open_.erase(ticket);
        }
        closed_.notify_all();
    }

    // Scopes opened later belong to owners still alive at the call: not waited for, so that
    // busy workers cannot hold the caller up for ever.
    void WaitForOthersOpenNow()
    {
        const std::vector<std::uint64_t>& mine = Mine();
        std::unique_lock lock(mutex_);
        const std::uint64_t limit = next_;
        closed_.wait(lock, [&] {
            for (const std::uint64_t ticket : open_) {
                if (ticket >= limit) {
                    return true;
                }
                if (std::find(mine.begin(), mine.end(), ticket) == mine.end()) {
                    return false;
                }
            }
            return true;
        });
    }

private:
    static std::vector<std::uint64_t>& Mine()
    {
        thread_local std::vector<std::uint64_t> tickets;
        return tickets;
    }

    std::mutex mutex_;
    std::condition_variable closed_;
    std::uint64_t next_ = 0;
    std::set<std::uint64_t> open_;
};

OpenScopes& Scopes()
{
    static OpenScopes scopes;
    return scopes;
}

}  // namespace

HandOverScope::HandOverScope() : ticket_(Scopes().Open()) {}

HandOverScope::~HandOverScope() { Scopes().Close(ticket_); }

void JoinBeforeVideoCloses(std::thread thread, std::shared_ptr<const void> keep)
{
    if (thread.joinable()) {
        Threads().Add(HandedOverThread{std::move(thread), std::move(keep)});
    }
}

void JoinHandedOverThreads()
{
    Scopes().WaitForOthersOpenNow();
    Threads().JoinAllButCaller();
}

void QuitVideoSubsystem()
{
    JoinHandedOverThreads();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace Host
