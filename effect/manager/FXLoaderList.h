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
// Neither leaving nor stopping waits for a long call (an instance whose warm-up runs thousands of
// steps): both raise CallCancelled, which the called effect reads between its steps.
// Threads: Post* on the game thread; Leave and Stop on any thread but the loader's (Stop also on
// it); RunPass on the loader thread (or any one thread while no loader runs); ForEachLive only
// while no loader runs.
class FXLoaderList {
public:
    void PostListed(IFXEffect& effect);
    void PostHeld(const std::shared_ptr<IFXEffect>& effect);
    // Takes the effect out of the lists; while the loader is in a call into it, calls it off and
    // waits for the call to return.
    void Leave(const IFXEffect& effect);
    // Ends the pass in progress early: the call in progress is called off, requests not yet
    // served (that one too) stay queued and the remaining updates are skipped. Passes run again
    // after Resume.
    void Stop();
    void Resume();
    // True once the call in progress should return early; read by the called effect.
    const std::atomic<bool>& CallCancelled() const { return callCancelled_; }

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
    // Requests of this pass not served because the pass stopped, back to the queue's front.
    void Requeue(std::size_t from);

    // Taken for a whole pass, and opened only around the call into one effect: Leave waits on
    // it, so an effect is never taken out from under a call.
    std::mutex passMutex_;
    std::condition_variable callEnded_;
    const IFXEffect* working_ = nullptr;
    bool stopping_ = false;
    std::atomic<bool> callCancelled_{false};
    std::vector<Entry> incoming_;
    std::vector<Entry> live_;
    // Short, so that posting never waits for a pass; taken inside passMutex_ when both are.
    std::mutex requestMutex_;
    std::deque<Entry> requests_;
    std::atomic<std::uint64_t> passes_{0};
    std::atomic<std::size_t> liveCount_{0};
};

}  // namespace Orrery
