/*
 * Runs the loader's passes: a pass moves the queued requests into incoming_, asks each one for its
 * instance, moves those that succeed into live_, then updates every live effect. passMutex_ is
 * held for the whole pass and opened only around one call, with working_ naming the listed effect
 * being called, so Leave can clear entries and wait on callEnded_ until that call returns.
 */
#include "effect/manager/FXLoaderList.h"

#include <algorithm>

#include "effect/manager/IFXEffect.h"

namespace Orrery {

void FXLoaderList::PostListed(IFXEffect& effect)
{
    std::lock_guard lock(requestMutex_);
    requests_.push_back(Entry{&effect, {}});
}

void FXLoaderList::PostHeld(const std::shared_ptr<IFXEffect>& effect)
{
    std::lock_guard lock(requestMutex_);
    requests_.push_back(Entry{nullptr, effect});
}

void FXLoaderList::ForgetIn(std::vector<Entry>& entries, const IFXEffect& effect)
{
    for (Entry& entry : entries) {
        if (entry.listed == &effect) {
            entry.listed = nullptr;
        }
    }
}

void FXLoaderList::Leave(const IFXEffect& effect)
{
    // Entries are cleared with the pass lock held, so the loader cannot start a call into this
    // effect afterwards; the wait returns at once unless the loader is already in a call into it.
    std::unique_lock pass(passMutex_);
    {
        std::lock_guard lock(requestMutex_);
        std::erase_if(requests_, [&](const Entry& entry) { return entry.listed == &effect; });
    }
    // Entries of a pass in progress are only cleared: the loader walks them by index.
    ForgetIn(incoming_, effect);
    ForgetIn(live_, effect);
    if (working_ == &effect) {
        callCancelled_ = true;
    }
    callEnded_.wait(pass, [&] { return working_ != &effect; });
}

void FXLoaderList::Stop()
{
    std::lock_guard pass(passMutex_);
    stopping_ = true;
    callCancelled_ = true;
}

void FXLoaderList::Resume()
{
    std::lock_guard pass(passMutex_);
    stopping_ = false;
    callCancelled_ = false;
}

void FXLoaderList::Requeue(std::size_t from)
{
    std::lock_guard lock(requestMutex_);
    // Walked from the end and pushed to the front, so order holds: with A, B, C in incoming_ and
    // from 1, C then B are pushed, and B, C go back ahead of newer requests.
    for (std::size_t i = incoming_.size(); i-- > from;) {
        if (!incoming_[i].Gone()) {
            requests_.push_front(std::move(incoming_[i]));
        }
    }
}

FXLoaderList::Outcome FXLoaderList::Call(std::unique_lock<std::mutex>& pass, const Entry& entry,
                                         bool (IFXEffect::*operation)())
{
    bool result = false;
    // Each call starts uncancelled; a stop raised earlier is still seen through stopping_.
    callCancelled_ = false;
    if (IFXEffect* listed = entry.listed) {
        working_ = listed;
        pass.unlock();
        result = (listed->*operation)();
        pass.lock();
        working_ = nullptr;
        callEnded_.notify_all();
    } else {
        std::shared_ptr<IFXEffect> held = entry.held.lock();
        if (!held) {
            return Outcome::kGone;
        }
        // A weakly listed effect is held only for the call and let go before the pass lock is
        // taken back.
        pass.unlock();
        result = ((*held).*operation)();
        held.reset();
        pass.lock();
    }
    return result ? Outcome::kTrue : Outcome::kFalse;
}

void FXLoaderList::RunPass()
{
    ++passes_;
    std::unique_lock pass(passMutex_);
    {
        std::lock_guard lock(requestMutex_);
        incoming_.assign(std::make_move_iterator(requests_.begin()), std::make_move_iterator(requests_.end()));
        requests_.clear();
    }
    for (std::size_t i = 0; i < incoming_.size(); ++i) {
        if (stopping_) {
            // A build the stop called off is asked for again when passes resume.
            Requeue(i);
            break;
        }
        if (incoming_[i].Gone()) {
            continue;
        }
        // The entry is read again after the call: the effect may have left meanwhile.
        const Outcome outcome = Call(pass, incoming_[i], &IFXEffect::CreateInstance);
        // A failed build while stopping may be a cancelled one, so it is requeued with the rest; a
        // failed build at any other time is dropped.
        if (outcome == Outcome::kTrue && !incoming_[i].Gone()) {
            live_.push_back(std::move(incoming_[i]));
        } else if (outcome == Outcome::kFalse && stopping_) {
            Requeue(i);
            break;
        }
    }
    incoming_.clear();
    for (std::size_t i = 0; i < live_.size() && !stopping_; ++i) {
        if (!live_[i].Gone()) {
            Call(pass, live_[i], &IFXEffect::Update);
        }
    }
    // Entries cleared by Leave are removed only here, after the walks by index have ended.
    std::erase_if(live_, [](const Entry& entry) { return entry.Gone(); });
    liveCount_ = live_.size();
}

void FXLoaderList::ForEachLive(void (IFXEffect::*operation)())
{
    std::lock_guard pass(passMutex_);
    for (const Entry& entry : live_) {
        if (entry.listed) {
            (entry.listed->*operation)();
        } else if (const std::shared_ptr<IFXEffect> effect = entry.held.lock()) {
            ((*effect).*operation)();
        }
    }
}

}  // namespace Orrery
