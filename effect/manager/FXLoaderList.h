#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace Orrery {

class IFXEffect;

// The effects the loader thread works on: requests waiting for their instance, then the live
// effects it steps every cycle. The game thread owns the effects and the loader holds none of
// them, so none can end on the loader thread: an effect made by the manager is listed by its
// address and leaves the lists before it is destroyed, waiting while the loader works on it.
// Effects of other makers (test fakes) are listed weakly and held for the call only.
// Threads: Post* on the game thread; Leave on any thread but the loader's; RunPass on the loader
// thread (or any one thread while no loader runs); ForEachLive only while no loader runs.
class FXLoaderList {
public:
    void PostListed(IFXEffect& effect);
    void PostHeld(const std::shared_ptr<IFXEffect>& effect);
    void Leave(const IFXEffect& effect);

    // Creates the instances asked for since the last pass, then updates every live effect.
    void RunPass();
    void ForEachLive(void (IFXEffect::*operation)());

    std::uint64_t Passes() const { return passes_.load(); }
    std::size_t LiveCount() const { return liveCount_.load(); }

private:
    struct Entry {
        IFXEffect* listed = nullptr;
        std::weak_ptr<IFXEffect> held;
        bool Gone() const { return listed == nullptr && held.expired(); }
    };
    enum class Outcome { kGone, kFalse, kTrue };

    Outcome Call(std::unique_lock<std::mutex>& pass, const Entry& entry, bool (IFXEffect::*operation)());
    void ForgetIn(std::vector<Entry>& entries, const IFXEffect& effect);

    // Taken for a whole pass, and opened only around the call into one effect: Leave waits on
    // it, so an effect is never taken out from under a call.
    std::mutex passMutex_;
    std::condition_variable callEnded_;
    const IFXEffect* working_ = nullptr;
    std::vector<Entry> incoming_;
    std::vector<Entry> live_;
    // Short, so that posting never waits for a pass; taken inside passMutex_ when both are.
    std::mutex requestMutex_;
    std::deque<Entry> requests_;
    std::atomic<std::uint64_t> passes_{0};
    std::atomic<std::size_t> liveCount_{0};
};

}  // namespace Orrery
