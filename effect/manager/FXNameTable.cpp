/*
 * Pairs a weak cache with the names hash for one resource kind; Find and Insert rely on the
 * caller's lock, and Forget takes it itself.
 */
#include "effect/manager/FXNameTable.h"

namespace Orrery {

std::shared_ptr<void> FXNameTable::Find(const std::u16string& name)
{
    const auto found = cache_.find(name);
    return found == cache_.end() ? nullptr : found->second.lock();
}

void FXNameTable::Insert(const std::u16string& name, const std::shared_ptr<void>& resource, std::uintptr_t value)
{
    cache_[name] = resource;
    hash_.Remove(name);
    hash_.Add(name, value);
}

void FXNameTable::Forget(const std::u16string& name, std::uintptr_t value)
{
    Lock lock(mutex_);
    // A name already taken over by a newer resource keeps that resource's hash entry.
    if (hash_.Find(name, 0) == value) {
        hash_.Remove(name);
    }
    const auto found = cache_.find(name);
    if (found != cache_.end() && found->second.expired()) {
        cache_.erase(found);
    }
}

}  // namespace Orrery
