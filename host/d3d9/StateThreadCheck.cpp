/*
 * Lets one thread at a time into the device's state calls and aborts when a second thread arrives
 * while the first is inside one.
 */
#include "host/d3d9/StateThreadCheck.h"

#include <cstdio>
#include <cstdlib>

namespace Host {

StateThreadCheck::Use::Use(StateThreadCheck& check, const char* call)
{
    if (!check.enabled_) {
        return;
    }
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id expected{};
    // The exchange succeeds only when no thread holds the check. This outermost Use then owns it
    // and clears it when it is destroyed.
    if (check.user_.compare_exchange_strong(expected, self, std::memory_order_acquire)) {
        check.userCall_.store(call, std::memory_order_relaxed);
        owner_ = &check;
        return;
    }
    // A nested Use on the holding thread leaves owner_ null, so only the outermost Use releases
    // the check.
    if (expected != self) {
        check.Breach(call);
    }
}

StateThreadCheck::Use::~Use()
{
    if (owner_) {
        owner_->userCall_.store(nullptr, std::memory_order_relaxed);
        // The release store pairs with the acquire in the next thread's exchange.
        owner_->user_.store(std::thread::id{}, std::memory_order_release);
    }
}

void StateThreadCheck::Breach(const char* call) const
{
    // The other thread may be between its two stores, which is why a null name is allowed here.
    const char* other = userCall_.load(std::memory_order_relaxed);
    std::fprintf(stderr,
                 "device thread rule broken: %s on one thread while another thread is in %s; the device's "
                 "states belong to the rendering thread (or to a thread it waits for)\n",
                 call, other ? other : "a state call");
    std::fflush(stderr);
    std::abort();
}

}  // namespace Host
