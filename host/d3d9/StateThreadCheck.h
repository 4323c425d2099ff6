#pragma once

// The device's states belong to one thread at a time (see IDirect3DDevice9.h): the rendering
// thread, or another thread while the rendering thread waits for it. Test and debug builds
// (VIREO_THREAD_CHECKS) wrap each state call in a Use; a thread that enters one while another
// thread is inside one breaks that rule, and the program stops there with both calls named,
// instead of racing on the states. Release builds construct it switched off.
//
// Threads: any thread may enter a Use; a thread may nest Uses.

#include <atomic>
#include <thread>

namespace Host {

class StateThreadCheck {
public:
    explicit StateThreadCheck(bool enabled) : enabled_(enabled) {}
    StateThreadCheck(const StateThreadCheck&) = delete;
    StateThreadCheck& operator=(const StateThreadCheck&) = delete;

    class Use {
    public:
        // call: the name of the state call, for the message of a breach.
        Use(StateThreadCheck& check, const char* call);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        StateThreadCheck* owner_ = nullptr;  // set when this Use was the thread's first
    };

private:
    [[noreturn]] void Breach(const char* call) const;

    const bool enabled_;
    std::atomic<std::thread::id> user_{};
    std::atomic<const char*> userCall_{nullptr};
};

}  // namespace Host
